#pragma once

#include "ui/page.h"

class QLabel;

namespace zelvan {

// What a guarded page shows to a user who does not hold its permission code.
class AccesRefusePage : public Page {
    Q_OBJECT
public:
    explicit AccesRefusePage(QWidget* parent = nullptr);

protected:
    void retranslate() override;

private:
    QLabel* m_titre = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace zelvan
