/*
 * Shows the supplier directory and keeps it in step with the search text, the session's rights and
 * the language. charger reads everything in one go through m_derniere, the result goes into the
 * model, and afficher then picks what the list shows from m_chargement, m_erreur and the number of
 * rows. Typing, a retry, a session change and the return from a supplier's sheet all lead back to
 * charger; the form does so only after a save. Opening a sheet or a form needs a Navigator around
 * the page.
 */
#include "purchasing/ui/fournisseurs_page.h"

#include "purchasing/fournisseur_service.h"
#include "purchasing/ui/ajouter_fournisseur_page.h"
#include "purchasing/ui/detail_fournisseur_page.h"
#include "purchasing/ui/fournisseurs_modele.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/dernier_gagnant.h"
#include "ui/forms/search_field.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {

// Carries one whole read from the work function to the success callback, so the work function
// writes to nothing that belongs to the page.
struct ListeChargee {
    QList<Fournisseur> fournisseurs;
    qint64 total = 0;
    QHash<qint64, StatistiquesFournisseur> statistiques;
    bool montantsVisibles = false;
};

} // namespace

FournisseursPage::FournisseursPage(FournisseurService& fournisseurs, AchatService& achats,
                                   SecurityContextService& securite, QWidget* parent)
    : Page(parent), m_fournisseurs(fournisseurs), m_achats(achats), m_securite(securite) {
    setObjectName(QStringLiteral("fournisseurs-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView(820);
    m_liste->setObjectName(QStringLiteral("suppliers-list"));
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("suppliers-search"));
    m_liste->ajouterEntete(m_recherche);
    m_compte = new StyledLabel;
    m_compte->setObjectName(QStringLiteral("suppliers-count"));
    m_compte->setTaille(10.5, QFont::DemiBold);
    m_liste->ajouterEntete(m_compte);
    // Must exist before the calls that end the constructor: majDroits, charger and afficher all
    // use the model without a null check.
    m_modele = new FournisseursModele(this);
    m_liste->setModele(m_modele);
    connect(m_recherche, &SearchField::texteModifie, this, [this] { charger(); });
    connect(m_liste, &ModelCardListView::reessayer, this, &FournisseursPage::charger);
    connect(m_liste, &ModelCardListView::carteActivee, this, &FournisseursPage::ouvrirFiche);
    // The action's identifier is ignored because "edit" is the only action a card offers. A second
    // action would need a test here, or it would open the form too.
    connect(m_liste, &ModelCardListView::actionDeclenchee, this,
            [this](int ligne, const QString&) { ouvrirFormulaire(ligne); });
    m_cadre->setBody(m_liste);
    m_ajouter = new QPushButton;
    m_ajouter->setObjectName(QStringLiteral("suppliers-add"));
    m_ajouter->setIcon(Glyphes::icone(Glyphes::Glyphe::Plus, Qt::white));
    m_ajouter->setIconSize(QSize(24, 24));
    m_cadre->setFloatingActionButton(m_ajouter);
    m_ajouter->setFixedSize(230, ModuleTheme::floatingActionSize);
    connect(m_ajouter, &QPushButton::clicked, this, [this] { ouvrirFormulaire(std::nullopt); });
    // The rights are applied at once to the button and the cards. The reload is needed as well,
    // because whether amounts are visible is decided by the service during a read and stored with
    // its result.
    connect(&m_securite.session(), &AuthSessionNotifier::changed, this, [this] {
        majDroits();
        charger();
    });
    layout->addWidget(new PermissionGuard(QStringLiteral("fournisseurs.voir"), m_cadre, m_securite));
    // Placed after the widgets are built, since retranslate writes to them.
    connectRetranslation();
    majDroits();
    charger();
}

// The two rights are independent: one shows the add button, the other puts the edit action on the
// cards. ouvrirFormulaire tests the same rights again when it is called.
void FournisseursPage::majDroits() {
    m_ajouter->setVisible(m_securite.peut(QStringLiteral("fournisseurs.creer")));
    m_modele->rafraichir(m_securite.peut(QStringLiteral("fournisseurs.modifier")));
}

void FournisseursPage::retranslate() {
    m_cadre->setTitle(selon("Gestion des fournisseurs", "Supplier management"));
    m_recherche->setIndication(selon("Nom, contact, téléphone, WhatsApp, e-mail, adresse",
                                     "Name, contact, phone, WhatsApp, email, address"));
    m_recherche->lineEdit()->setAccessibleName(selon("Rechercher un fournisseur", "Search suppliers"));
    m_ajouter->setText(selon("Ajouter un fournisseur", "Add supplier"));
    m_ajouter->setAccessibleName(m_ajouter->text());
    // Also resets the model, which makes the cards ask for their edit label again in the new
    // language.
    majDroits();
    afficher();
}

void FournisseursPage::charger() {
    // A text of spaces alone counts as empty and loads the full list.
    const QString texte = m_recherche->text().trimmed();
    // Only the loading flag and the error change here. The rows, m_total and m_texteCharge keep
    // their previous values, so the count goes on describing the last result until the new one
    // arrives.
    m_chargement = true;
    m_erreur.reset();
    afficher();
    // A local reference lets the work lambda capture the service and a copy of the text without
    // capturing the page.
    FournisseurService& service = m_fournisseurs;
    // An answer to an older text is never delivered: the latest search wins.
    m_derniere.lancer<ListeChargee>(
        this,
        [&service, texte] {
            ListeChargee l;
            l.fournisseurs =
                texte.isEmpty() ? service.recupererFournisseurs() : service.rechercherFournisseurs(texte);
            // Counts the suppliers without regard to the search text; afficher shows it as the
            // "out of" figure.
            l.total = service.compterFournisseurs();
            l.statistiques = service.statistiquesFournisseurs();
            l.montantsVisibles = service.montantsVisibles();
            return l;
        },
        [this, texte](const ListeChargee& l) {
            // Stored with the rows it produced, so the count matches the list and not the text
            // being typed.
            m_texteCharge = texte;
            m_total = l.total;
            // The right is read on arrival, as it may have changed since the load began.
            m_modele->remplacer(l.fournisseurs, l.statistiques,
                                m_securite.peut(QStringLiteral("fournisseurs.modifier")), l.montantsVisibles);
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // French in both languages.
            m_erreur = QStringLiteral("Échec du chargement : ") + BackgroundTask::message(erreur);
            // The model keeps its earlier rows after a failure; afficher tests the error before
            // the row count, so the error is shown in place of them.
            m_chargement = false;
            afficher();
        });
}

void FournisseursPage::afficher() {
    const qsizetype n = m_modele->fournisseurs().size();
    // With 12 suppliers in total, an empty search gives "12 fournisseur(s)" and a search matching
    // 3 gives "3 résultat(s) sur 12".
    m_compte->setText(m_texteCharge.isEmpty()
                          ? QString::number(m_total) + selon(" fournisseur(s)", " supplier(s)")
                          : QString::number(n) + selon(" résultat(s) sur ", " result(s) out of ") +
                                QString::number(m_total));
    // The order decides: loading hides an error, and an error hides the rows or the empty message.
    if (m_chargement)
        m_liste->afficherChargement();
    else if (m_erreur)
        m_liste->afficherErreur(*m_erreur, selon("Réessayer", "Retry"));
    else if (n == 0)
        m_liste->afficherVide(selon("Aucun fournisseur enregistré.", "No suppliers recorded."));
    else
        m_liste->afficherElements();
}

void FournisseursPage::ouvrirFiche(int ligne) {
    auto* nav = Navigator::of(this);
    // The range is tested before at(), which needs a valid row. A supplier without an id has no
    // sheet to open.
    if (!nav || ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->fournisseurs().at(ligne).id)
        return;
    // The callback may run after this page is destroyed; the QPointer is then null and the reload
    // is skipped.
    QPointer<FournisseursPage> moi(this);
    auto* fiche = new DetailFournisseurPage(*m_modele->fournisseurs().at(ligne).id, m_fournisseurs, m_achats,
                                            m_securite);
    fiche->setOuvrirEtiquettes(m_etiquettes);
    if (m_releve)
        fiche->setOuvrirReleve(m_releve);
    nav->push(fiche, [moi](const QVariant&) {
        // Whatever happened there, the list reads again with the current text.
        if (moi)
            moi->charger();
    });
}

void FournisseursPage::ouvrirFormulaire(std::optional<int> ligne) {
    auto* nav = Navigator::of(this);
    if (!nav)
        return;
    // Stays empty for an addition. For an edit it holds a copy, so a reload that replaces the
    // model's rows does not affect it.
    std::optional<Fournisseur> fournisseur;
    if (ligne) {
        if (*ligne < 0 || *ligne >= m_modele->rowCount() ||
            !m_securite.peut(QStringLiteral("fournisseurs.modifier")))
            return;
        fournisseur = m_modele->fournisseurs().at(*ligne);
    } else if (!m_securite.peut(QStringLiteral("fournisseurs.creer"))) {
        return;
    }
    QPointer<FournisseursPage> moi(this);
    nav->push(new AjouterFournisseurPage(m_fournisseurs, fournisseur), [moi](const QVariant& resultat) {
        // Closing the form without a result gives an invalid QVariant, which reads as false:
        // nothing was saved, so nothing is read again.
        if (moi && resultat.toBool())
            moi->charger();
    });
}

} // namespace zelvan
