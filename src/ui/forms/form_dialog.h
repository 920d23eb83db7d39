#pragma once

#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace zelvan {

class TextField;
class ZelvanButton;

// The frame of a small form dialog: its title in bold, the fields under it, and a row of a
// cancel and a confirm button (the default one). Cancel rejects; confirm, or Enter in a
// field given to `validerSurEntree`, runs `valider`, which accepts once the form is valid.
class FormDialog : public QDialog {
    Q_OBJECT
public:
    FormDialog(const QString& identifiant, const QString& titre, int largeurMinimale,
               QWidget* parent = nullptr);

    ZelvanButton* boutonAnnuler() const { return m_annuler; }
    ZelvanButton* boutonConfirmer() const { return m_confirmer; }

    // Checks the fields; accepts with the result kept when they pass.
    virtual void valider() = 0;

protected:
    // Where the fields go, in order, between the title and the buttons.
    QVBoxLayout* corps() const { return m_corps; }
    QLabel* titre() const { return m_titre; }
    // The buttons' objectNames and texts (already in the language of the page).
    void setBoutons(const QString& idAnnuler, const QString& annuler, const QString& idConfirmer,
                    const QString& confirmer);
    void validerSurEntree(TextField* champ);

private:
    QLabel* m_titre;
    QVBoxLayout* m_corps;
    ZelvanButton* m_annuler;
    ZelvanButton* m_confirmer;
};

} // namespace zelvan
