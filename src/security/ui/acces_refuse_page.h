#pragma once

#include "ui/page.h"

class QLabel;
class QToolButton;

namespace zelvan {

// What a guarded page shows to a user who does not hold its permission code. Its back
// control leaves it when the page was opened over another one.
class AccesRefusePage : public Page {
    Q_OBJECT
public:
    explicit AccesRefusePage(QWidget* parent = nullptr);

protected:
    void retranslate() override;
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* m_retour = nullptr;
    QLabel* m_titre = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace zelvan
