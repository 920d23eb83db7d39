/*
 * Builds the supplier form and turns what was typed into a `Fournisseur` for the service to store.
 * The constructor creates the fields, prefills them on an edit and leaves the labels to
 * `retranslate`. `enregistrer` validates, copies the text into values and hands a task to
 * `m_sauvegarde`, whose state comes back through `setEnregistrement` to lock or free the form.
 * `m_fournisseur` decides between adding and editing throughout, and stays as it was given.
 */
#include "purchasing/ui/ajouter_fournisseur_page.h"

#include "core/zelvan_exception.h"
#include "purchasing/fournisseur_service.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// Optional fields pass through here so that blanks are stored as absent: "  12 " gives "12", while
// "   " gives no value. The prefill does the reverse, showing an absent value as empty text, so an
// untouched optional field stays absent after an edit.
std::optional<QString> ouAbsent(const QString& texte) {
    const QString t = texte.trimmed();
    // The explicit optional is needed: `std::nullopt` and a plain `QString` have no common type
    // for the conditional.
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}
} // namespace

AjouterFournisseurPage::AjouterFournisseurPage(FournisseurService& fournisseurs,
                                               std::optional<Fournisseur> fournisseur, QWidget* parent)
    : Page(parent), m_fournisseurs(fournisseurs), m_fournisseur(std::move(fournisseur)) {
    setObjectName(QStringLiteral("ajouter-fournisseur-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    auto* colonne = new CenteredScrollColumn(640);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    f->setSpacing(14);
    // Fields built here also save when they emit `soumis`, by the same path as the button. The two
    // multi-line fields are created apart and have no such connection.
    const auto champ = [&](const char* nom) {
        auto* c = new TextField;
        c->setObjectName(QString::fromLatin1(nom));
        f->addWidget(c);
        connect(c, &TextField::soumis, this, &AjouterFournisseurPage::enregistrer);
        return c;
    };
    m_nom = champ("supplier-name");
    m_contact = champ("supplier-contact");
    m_telephone = champ("supplier-phone");
    m_whatsapp = champ("supplier-whatsapp");
    m_email = champ("supplier-email");
    // Input hints guide an input method such as an on-screen keyboard; they validate nothing.
    // Neither number has a rule, so `enregistrer` takes them as typed, apart from the trim.
    m_telephone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_whatsapp->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_adresse = new ChampMultiligne(2);
    m_adresse->setObjectName(QStringLiteral("supplier-address"));
    f->addWidget(m_adresse);
    m_observations = new ChampMultiligne(3);
    m_observations->setObjectName(QStringLiteral("supplier-notes"));
    f->addWidget(m_observations);
    // The rules call `selon` when they run, not when they are set, so validating again gives the
    // message in the current language. An empty string means no error.
    m_nom->setRegle([](const QString& texte) {
        return texte.trimmed().isEmpty() ? selon("Nom obligatoire.", "Name is required.") : QString();
    });
    m_email->setRegle([](const QString& texte) {
        return emailValide(texte) ? QString() : selon("Adresse e-mail invalide.", "Invalid email address.");
    });
    if (m_fournisseur) {
        m_nom->setText(m_fournisseur->nom);
        m_contact->setText(m_fournisseur->contactPrincipal.value_or(QString()));
        m_telephone->setText(m_fournisseur->telephone.value_or(QString()));
        m_whatsapp->setText(m_fournisseur->whatsapp.value_or(QString()));
        m_email->setText(m_fournisseur->email.value_or(QString()));
        m_adresse->setText(m_fournisseur->adresse.value_or(QString()));
        m_observations->setText(m_fournisseur->observations.value_or(QString()));
    }
    m_bouton = new PrimaryButton;
    m_bouton->setObjectName(QStringLiteral("supplier-save"));
    m_bouton->setIcone(Glyphes::Glyphe::Enregistrer);
    m_bouton->setMinimumHeight(50);
    connect(m_bouton, &QPushButton::clicked, this, &AjouterFournisseurPage::enregistrer);
    f->addSpacing(4);
    f->addWidget(m_bouton);
    f->addStretch(1);
    // The callback reads `m_sauvegarde` at the time of the call, so it depends on this assignment
    // being complete. The button must exist by now, since it is passed by reference.
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(
        *this, *m_bouton, [this] { setEnregistrement(m_sauvegarde->enCours()); });
    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    // Comes last because `retranslate` uses the scaffold, the fields and the button without
    // checking them.
    connectRetranslation();
}

// Defined here, where `EnregistrementFormulaire` is a complete type: the header only declares it,
// and the `unique_ptr` needs the full type to delete it.
AjouterFournisseurPage::~AjouterFournisseurPage() = default;

bool AjouterFournisseurPage::emailValide(const QString& texte) {
    static const QRegularExpression forme(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString t = texte.trimmed();
    return t.isEmpty() || forme.match(t).hasMatch();
}

bool AjouterFournisseurPage::enregistrement() const {
    // The null test covers calls made before the constructor has created `m_sauvegarde`.
    return m_sauvegarde && m_sauvegarde->enCours();
}

void AjouterFournisseurPage::retranslate() {
    m_cadre->setTitle(m_fournisseur ? selon("Modifier le fournisseur", "Edit supplier")
                                    : selon("Nouveau fournisseur", "New supplier"));
    m_nom->setLibelle(selon("Nom *", "Name *"));
    m_contact->setLibelle(selon("Contact principal", "Primary contact"));
    m_telephone->setLibelle(selon("Téléphone", "Phone"));
    m_whatsapp->setLibelle(QStringLiteral("WhatsApp"));
    m_email->setLibelle(QStringLiteral("Email"));
    m_adresse->setLibelle(selon("Adresse", "Address"));
    m_observations->setLibelle(selon("Observations", "Notes"));
    // Validates again only the fields already showing an error, to rebuild their message in the
    // new language. A field without an error is left alone, so a language change does not mark an
    // empty name the user has not reached yet.
    for (TextField* c : {m_nom, m_email})
        if (!c->erreur().isEmpty())
            c->valider();
    // Passes the current state rather than false, so a language change during a save keeps the
    // form locked and the button on "Saving…".
    setEnregistrement(enregistrement());
}

void AjouterFournisseurPage::setEnregistrement(bool enCours) {
    const QString texte = enCours ? selon("Enregistrement…", "Saving…") : selon("Enregistrer", "Save");
    m_bouton->setText(texte);
    m_bouton->setAccessibleName(texte);
    m_bouton->setOccupe(enCours);
    m_bouton->setEnabled(!enCours);
    // Must follow `setText`, as the two labels differ in length.
    elargirPourLibelle(m_bouton);
    // The list type is spelled out because the fields belong to two different classes, from which
    // no common type would be deduced.
    for (QWidget* c : std::initializer_list<QWidget*>{m_nom, m_contact, m_telephone, m_whatsapp, m_email,
                                                      m_adresse, m_observations})
        c->setEnabled(!enCours);
}

void AjouterFournisseurPage::enregistrer() {
    bool valide = m_nom->valider();
    // `valider` stands on the left of `&&` so that it runs even when the name has failed. With an
    // empty name and "a@b", both fields show their error at once.
    valide = m_email->valider() && valide;
    if (!valide || enregistrement() || estTerminee())
        return;
    Fournisseur f;
    if (m_fournisseur) {
        // The form does not show these three values, so an edit copies them from the supplier it
        // was given; otherwise the update would carry default ones.
        f.id = m_fournisseur->id;
        f.dateCreation = m_fournisseur->dateCreation;
        f.dateModification = m_fournisseur->dateModification;
    }
    f.nom = m_nom->text().trimmed();
    f.contactPrincipal = ouAbsent(m_contact->text());
    f.telephone = ouAbsent(m_telephone->text());
    f.whatsapp = ouAbsent(m_whatsapp->text());
    f.email = ouAbsent(m_email->text());
    f.adresse = ouAbsent(m_adresse->text());
    f.observations = ouAbsent(m_observations->text());
    // The duplicate rule reads the name and phone as typed.
    const QString nom = m_nom->text();
    const QString telephone = m_telephone->text();
    // Messages in the language the save began in.
    const QString doublon = selon("Un fournisseur avec ce nom et ce téléphone existe déjà.",
                                  "A supplier with this name and phone number already exists.");
    const bool creation = !m_fournisseur;
    const QString succes = creation ? selon("Fournisseur ajouté.", "Supplier added.")
                                    : selon("Fournisseur modifié.", "Supplier updated.");
    // A local reference lets the task capture the service without `this`. With the other values
    // captured by copy, the worker reads neither widgets nor members of the page.
    FournisseurService& service = m_fournisseurs;
    m_sauvegarde->lancerEnTache<bool>(
        [&service, f, nom, telephone, doublon, creation] {
            // The check comes before either write, and the exception skips both, so a refused
            // supplier stores nothing.
            if (service.doublonExiste(f.id, nom, telephone))
                throw StateError(doublon);
            if (creation)
                service.ajouterFournisseur(f);
            else
                service.modifierFournisseur(f);
            return true;
        },
        [this, succes](const bool&) -> EnregistrementFormulaire::Issue {
            MessageBar::show(this, succes, MessageBar::Kind::Success);
            return QVariant(true);
        },
        selon("Enregistrement impossible : ", "Unable to save: "));
}

} // namespace zelvan
