/*
 * Asks for an amount and a short text for one of four register operations: opening, inflow,
 * outflow or closing. The operation picks the labels, and avecMotif() decides whether the text is
 * a required reason or an optional note. confirmer() checks both fields and fills m_resultat
 * before accepting the dialog, so the result is meaningful only after acceptance.
 */
#include "cash/ui/dialogue_montant_caisse.h"

#include "ui/forms/amount_field.h"
#include "ui/page.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvan {

namespace {
struct Libelles {
    QString titre, montant, confirmer;
};

// Closing leaves the switch and uses the final return, which also gives every path a value.
Libelles libelles(DialogueMontantCaisse::Operation operation) {
    using Operation = DialogueMontantCaisse::Operation;
    switch (operation) {
    case Operation::Ouverture:
        return {Page::selon("Ouvrir la caisse", "Open register"), Page::selon("Fond initial", "Initial fund"),
                Page::selon("Ouvrir", "Open")};
    case Operation::Entree:
        return {Page::selon("Entrée de caisse", "Cash inflow"),
                Page::selon("Montant reçu", "Amount received"), Page::selon("Enregistrer", "Save")};
    case Operation::Sortie:
        return {Page::selon("Sortie de caisse", "Cash outflow"),
                Page::selon("Montant retiré", "Amount withdrawn"), Page::selon("Enregistrer", "Save")};
    case Operation::Cloture:
        break;
    }
    return {Page::selon("Clôturer la caisse", "Close register"),
            Page::selon("Montant réellement compté", "Actual counted amount"),
            Page::selon("Clôturer", "Close")};
}
} // namespace

// The labels are fetched in the initializer list as well as in the body, because the base class
// needs the title before the body runs.
DialogueMontantCaisse::DialogueMontantCaisse(Operation operation, const QString& devise,
                                             const QString& ligneMessage, QWidget* parent)
    : FormDialog(QStringLiteral("register-amount-dialog"), libelles(operation).titre, 440, parent),
      m_operation(operation), m_montant(new AmountField), m_texte(new TextField) {
    const Libelles textes = libelles(operation);
    titre()->setObjectName(QStringLiteral("register-amount-title"));
    if (!ligneMessage.isEmpty()) {
        auto* message = new QLabel(ligneMessage);
        message->setObjectName(QStringLiteral("register-amount-message"));
        // Plain text keeps QLabel from interpreting characters such as "<" in the message as
        // markup.
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        corps()->addWidget(message);
    }
    m_montant->setObjectName(QStringLiteral("register-amount"));
    m_montant->setLibelle(textes.montant);
    m_montant->setSuffixe(devise.isEmpty() ? QStringLiteral("FCFA") : devise);
    corps()->addWidget(m_montant);
    m_texte->setObjectName(QStringLiteral("register-amount-text"));
    m_texte->setLibelle(avecMotif() ? Page::selon("Motif ou description", "Reason or description")
                                    : Page::selon("Observation (facultative)", "Note (optional)"));
    corps()->addWidget(m_texte);
    setBoutons(QStringLiteral("register-amount-cancel"), Page::selon("Annuler", "Cancel"),
               QStringLiteral("register-amount-confirm"), textes.confirmer);
    validerSurEntree(m_montant);
    m_montant->lineEdit()->setFocus();
}

// Returns the first problem found, or an empty string for a valid amount. -5 is refused for every
// operation; 0 is refused only when a reason is required, so a register can open with an initial
// fund of 0.
QString DialogueMontantCaisse::erreurMontant() const {
    const std::optional<double> montant = m_montant->montant();
    if (!montant) {
        return Page::selon("Saisissez un montant valide.", "Enter a valid amount.");
    }
    if (*montant < 0) {
        return Page::selon("Le montant ne peut pas être négatif.", "The amount cannot be negative.");
    }
    if (avecMotif() && *montant == 0) {
        return Page::selon("Le montant doit être supérieur à zéro.", "The amount must be greater than zero.");
    }
    return {};
}

QString DialogueMontantCaisse::erreurMotif() const {
    if (avecMotif() && m_texte->text().trimmed().isEmpty()) {
        return Page::selon("Précisez le motif du mouvement.", "Specify the movement reason.");
    }
    return {};
}

// Both checks run before either result is tested, so two wrong fields are reported together. A
// valid field receives an empty error, replacing one left by an earlier attempt. Returning false
// leaves the dialog unaccepted.
bool DialogueMontantCaisse::confirmer() {
    const QString montant = erreurMontant();
    const QString motif = erreurMotif();
    m_montant->setErreur(montant);
    m_texte->setErreur(motif);
    if (!montant.isEmpty() || !motif.isEmpty()) {
        return false;
    }
    // Dereferencing is sound here because erreurMontant() returned empty, which requires an
    // amount. The trimmed text then goes to the reason or the note, and the other field is left
    // untouched.
    m_resultat.montant = *m_montant->montant();
    (avecMotif() ? m_resultat.motif : m_resultat.observation) = m_texte->text().trimmed();
    // Comes after the result is stored, so code reacting to the acceptance finds it complete.
    accept();
    return true;
}

} // namespace zelvan
