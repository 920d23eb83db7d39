#pragma once

#include "core/compte_bancaire.h"
#include "ui/forms/form_dialog.h"

#include <optional>

class QCheckBox;
class QLabel;

namespace zelvan {

class SwitchRow;
class TextField;

// Adds or edits one bank account of the payment settings. "Enregistrer" checks the three
// required texts and closes with the account (its own id, or `nouvelId` for a new one).
class CompteBancaireDialog : public FormDialog {
    Q_OBJECT
public:
    static constexpr int largeur = 520;

    // `compte` absent: a new account, active, default when `premier` (the list is empty).
    CompteBancaireDialog(const std::optional<CompteBancaire>& compte, bool premier, const QString& nouvelId,
                         QWidget* parent = nullptr);

    void valider() override;
    const std::optional<CompteBancaire>& resultat() const { return m_resultat; }

    TextField* champNomBanque() const { return m_nomBanque; }
    TextField* champTitulaire() const { return m_titulaire; }
    TextField* champNumero() const { return m_numero; }
    TextField* champIban() const { return m_iban; }
    TextField* champSwift() const { return m_swift; }
    SwitchRow* ligneActif() const { return m_actif; }
    QCheckBox* caseParDefaut() const { return m_parDefaut; }

private:
    QString m_id;
    std::optional<CompteBancaire> m_resultat;
    TextField* m_nomBanque;
    TextField* m_titulaire;
    TextField* m_numero;
    TextField* m_iban;
    TextField* m_swift;
    SwitchRow* m_actif;
    QCheckBox* m_parDefaut;
    QLabel* m_note;
};

} // namespace zelvan
