/*
 * Builds two dialogs that close with a result only when the entry is complete: a date range and a
 * deposit. In both, a change in a field that matters re-evaluates the confirm button, and
 * valider() tests the fields again instead of relying on the button's state. Only then is the
 * result stored and the dialog accepted. Callers read that stored result through periode() and
 * saisie(), so edits in a cancelled dialog never reach them.
 */
#include "customers/ui/dialogues_documents_clients.h"

#include "customers/ui/affichage_documents_clients.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/page.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvan {

// m_periode starts as the given range, so after a cancellation periode() still returns what the
// dialog opened with.
DialoguePeriodeDocuments::DialoguePeriodeDocuments(const QDate& aujourdhui,
                                                   std::optional<std::pair<QDate, QDate>> initiale,
                                                   QWidget* parent)
    : FormDialog(QStringLiteral("documents-period-dialog"),
                 Page::selon("Filtrer par période", "Filter by period"), 420, parent),
      m_debut(new ChampDate(false)), m_fin(new ChampDate(false)), m_periode(initiale) {
    const QDate premier(2020, 1, 1);
    // The upper bound moves with the given day: opened on any day of 2025, both fields stop at 1
    // January 2030.
    const QDate dernier(aujourdhui.year() + 5, 1, 1);
    const auto preparer = [&](ChampDate* champ, const char* nom, const QString& libelle,
                              const std::optional<QDate>& date) {
        champ->setObjectName(QString::fromLatin1(nom));
        champ->setLibelle(libelle);
        champ->setAccessibleName(libelle);
        champ->setPlage(premier, dernier);
        champ->activerCalendrier(libelle);
        champ->setDate(date);
        // This slot outlives the constructor, so it captures this alone; the enclosing lambda may
        // hold locals by reference because it runs only in here.
        connect(champ, &ChampDate::dateChoisie, this, [this] { majBouton(); });
        corps()->addWidget(champ);
    };
    preparer(m_debut, "documents-period-start", Page::selon("Du", "From"),
             initiale ? std::optional<QDate>(initiale->first) : std::nullopt);
    preparer(m_fin, "documents-period-end", Page::selon("Au", "To"),
             initiale ? std::optional<QDate>(initiale->second) : std::nullopt);
    setBoutons(QStringLiteral("documents-period-cancel"), Page::selon("Annuler", "Cancel"),
               QStringLiteral("documents-period-confirm"), Page::selon("Appliquer", "Apply"));
    // Without an initial range both dates are empty, and the confirm button starts disabled.
    majBouton();
}

void DialoguePeriodeDocuments::majBouton() {
    const auto debut = m_debut->date();
    const auto fin = m_fin->date();
    // Equal days pass and give a one-day period. Both optionals are tested before they are
    // dereferenced.
    boutonConfirmer()->setEnabled(debut && fin && *debut <= *fin);
}

void DialoguePeriodeDocuments::valider() {
    const auto debut = m_debut->date();
    const auto fin = m_fin->date();
    if (!debut || !fin || *debut > *fin)
        return;
    m_periode = std::make_pair(*debut, *fin);
    accept();
}

DialogueAcompte::DialogueAcompte(QWidget* parent)
    : FormDialog(QStringLiteral("document-deposit-dialog"),
                 Page::selon("Enregistrer un acompte", "Record a deposit"), 420, parent),
      m_montant(new TextField), m_mode(new TextField), m_note(new TextField) {
    m_montant->setObjectName(QStringLiteral("document-deposit-amount"));
    m_montant->setLibelle(Page::selon("Montant", "Amount"));
    m_montant->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_mode->setObjectName(QStringLiteral("document-deposit-mode"));
    m_mode->setLibelle(Page::selon("Mode de paiement", "Payment method"));
    m_mode->setText(Page::selon("Espèces", "Cash"));
    m_note->setObjectName(QStringLiteral("document-deposit-note"));
    m_note->setLibelle(QStringLiteral("Note"));
    for (TextField* champ : {m_montant, m_mode, m_note}) {
        corps()->addWidget(champ);
        connect(champ, &TextField::texteModifie, this, [this] { majBouton(); });
    }
    setBoutons(QStringLiteral("document-deposit-cancel"), Page::selon("Annuler", "Cancel"),
               QStringLiteral("document-deposit-confirm"), Page::selon("Enregistrer", "Save"));
    validerSurEntree(m_montant);
    majBouton();
    m_montant->lineEdit()->setFocus();
}

// The one definition of a valid deposit, shared by the button and valider() so that they cannot
// disagree. An amount of 0 or a mode made of spaces gives nothing; an empty note is accepted.
std::optional<SaisieAcompte> DialogueAcompte::lecture() const {
    const auto montant = AffichageDocumentsClients::lire(m_montant->text());
    const QString mode = m_mode->text().trimmed();
    if (!montant || *montant <= 0.0 || mode.isEmpty())
        return std::nullopt;
    return SaisieAcompte{*montant, mode, m_note->text().trimmed()};
}

void DialogueAcompte::majBouton() {
    boutonConfirmer()->setEnabled(lecture().has_value());
}

void DialogueAcompte::valider() {
    // Enter in the amount field reaches here too: an entry that cannot be saved does nothing.
    const auto entree = lecture();
    if (!entree)
        return;
    // Stored only here, so saisie() stays empty until an entry has been accepted.
    m_saisie = entree;
    accept();
}

} // namespace zelvan
