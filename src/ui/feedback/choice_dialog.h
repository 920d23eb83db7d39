#pragma once

#include "ui/forms/zelvan_button.h"
#include "ui/theme/glyphes.h"

#include <QDialog>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace zelvan {

// A modal question answered by one of several buttons, laid out in a row at the bottom
// right in the order they are added. The message is plain text: it may carry what the
// user typed or scanned. Closing it without a button (Escape, the window's close) answers
// nothing.
class ChoiceDialog : public QDialog {
    Q_OBJECT
public:
    ChoiceDialog(const QString& titre, const QString& message, QWidget* parent = nullptr);

    // Adds a button that closes the dialog with `valeur`; returns it (owned by the dialog).
    ZelvanButton* ajouterChoix(const QString& objectName, const QString& texte, ZelvanButton::Genre genre,
                               std::optional<Glyphes::Glyphe> icone, int valeur);
    // The value of the button that closed the dialog, none when closed otherwise.
    std::optional<int> choix() const { return m_choix; }
    QLabel* labelTitre() const { return m_titre; }
    QLabel* labelMessage() const { return m_message; }

    // Opens the dialog without blocking; `reponse` receives the choice once, then the
    // dialog is deleted.
    void ouvrir(std::function<void(std::optional<int>)> reponse);

private:
    QLabel* m_titre;
    QLabel* m_message;
    QHBoxLayout* m_boutons;
    std::optional<int> m_choix;
};

} // namespace zelvan
