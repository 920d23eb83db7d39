#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace zelvan {

class ZelvanButton;

// A modal question with a cancel and a confirm button. It is opened without blocking
// the caller; the answer arrives through the callback once, then the dialog closes.
class ConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmationDialog(const QString& titre, const QString& message, const QString& confirmer,
                       const QString& annuler, QWidget* parent = nullptr);

    // Opens the dialog over `parent` and calls `reponse` with true on confirmation,
    // false on cancel or close.
    static ConfirmationDialog* demander(QWidget* parent, const QString& titre, const QString& message,
                                        const QString& confirmer, const QString& annuler,
                                        std::function<void(bool)> reponse);

    // Under the message, before the buttons, in the order added: a divider, and a line of
    // plain text, bold when asked.
    QWidget* ajouterSeparateur(const QString& objectName);
    QLabel* ajouterLigne(const QString& objectName, const QString& texte, bool gras);

    ZelvanButton* boutonConfirmer() const { return m_confirmer; }
    ZelvanButton* boutonAnnuler() const { return m_annuler; }

private:
    QVBoxLayout* m_layout;
    // Where the next added line goes: after the message and the lines before it.
    int m_insertion = 2;
    QLabel* m_titre;
    QLabel* m_message;
    ZelvanButton* m_confirmer;
    ZelvanButton* m_annuler;
};

} // namespace zelvan
