#pragma once

#include "ui/forms/form_dialog.h"

class QLabel;

namespace zelvan {

class AmountField;
class TextField;
class ZelvanButton;

// What the amount dialog hands back: the amount, the trimmed motive and the trimmed note.
struct ResultatDialogueMontant {
    double montant = 0.0;
    QString motif;
    QString observation;
};

// The one dialog of the four register operations: the amount in the session's currency
// and, for an inflow or an outflow, its motive, else an optional note. It closes with a
// result only once the form is valid.
class DialogueMontantCaisse : public FormDialog {
    Q_OBJECT
public:
    enum class Operation { Ouverture, Entree, Sortie, Cloture };

    DialogueMontantCaisse(Operation operation, const QString& devise, const QString& ligneMessage,
                          QWidget* parent = nullptr);

    Operation operation() const { return m_operation; }
    // The validation messages, empty when the form is valid.
    QString erreurMontant() const;
    QString erreurMotif() const;
    // Validates; on success keeps the result and accepts.
    bool confirmer();
    void valider() override { confirmer(); }
    const ResultatDialogueMontant& resultat() const { return m_resultat; }

    AmountField* champMontant() const { return m_montant; }
    TextField* champTexte() const { return m_texte; }

private:
    bool avecMotif() const { return m_operation == Operation::Entree || m_operation == Operation::Sortie; }

    Operation m_operation;
    AmountField* m_montant;
    TextField* m_texte;
    ResultatDialogueMontant m_resultat;
};

} // namespace zelvan
