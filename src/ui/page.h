#pragma once

#include <QWidget>

namespace zelvan {

// Base of every screen: builds its widgets once and applies its texts in
// `retranslate()`, which runs again whenever the language notifier changes, so an open
// page is redrawn in the new language in place.
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);

    // The active language code ("fr" or "en").
    static QString langue();
    // Chooses between an inline French and English pair by the active language.
    static QString selonLangue(const QString& francais, const QString& anglais);

protected:
    // Call at the end of the derived constructor once the widgets exist.
    void connectRetranslation();
    virtual void retranslate() {}
};

} // namespace zelvan
