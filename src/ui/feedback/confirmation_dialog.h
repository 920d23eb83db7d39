#pragma once

#include <QDialog>
#include <functional>

class QLabel;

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

    ZelvanButton* boutonConfirmer() const { return m_confirmer; }
    ZelvanButton* boutonAnnuler() const { return m_annuler; }

private:
    QLabel* m_titre;
    QLabel* m_message;
    ZelvanButton* m_confirmer;
    ZelvanButton* m_annuler;
};

} // namespace zelvan
