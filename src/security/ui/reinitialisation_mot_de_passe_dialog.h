#pragma once

#include "ui/forms/form_dialog.h"

class QCheckBox;

namespace zelvan {

class TextField;
class ZelvanButton;

// Takes a new temporary password for an account, with its confirmation and whether the
// password must be changed at the next sign-in.
class ReinitialisationMotDePasseDialog : public FormDialog {
    Q_OBJECT
public:
    // What the dialog hands back: both texts as typed and the flag.
    struct MotDePasseTemporaire {
        QString motDePasse;
        QString confirmation;
        bool doitChanger = true;
    };

    explicit ReinitialisationMotDePasseDialog(const QString& nomComplet, QWidget* parent = nullptr);

    MotDePasseTemporaire resultat() const;
    TextField* motDePasse() const { return m_motDePasse; }
    TextField* confirmation() const { return m_confirmation; }
    QCheckBox* doitChanger() const { return m_doitChanger; }
    ZelvanButton* boutonReinitialiser() const { return boutonConfirmer(); }
    // Runs the field checks and closes with the result when they pass.
    void valider() override;

private:
    TextField* m_motDePasse;
    TextField* m_confirmation;
    QCheckBox* m_doitChanger;
};

} // namespace zelvan
