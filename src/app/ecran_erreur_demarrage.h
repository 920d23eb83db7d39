#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace zelvan {

// What the root view shows when start-up could not open the data: one sentence naming the
// file and a button that ends the program. The texts come in the language chosen before
// the database could be read, so this screen does not follow the language notifier.
class EcranErreurDemarrage : public QWidget {
public:
    EcranErreurDemarrage(const QString& phrase, const QString& langue, QWidget* parent = nullptr);

    QString phrase() const;

private:
    QLabel* m_titre;
    QLabel* m_message;
    QPushButton* m_quitter;
};

} // namespace zelvan
