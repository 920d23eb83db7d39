#pragma once

#include <QVariant>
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
    // Whether the active language is French (texts picked by hand, number formats).
    static bool francais() { return langue() == QLatin1String("fr"); }
    // Chooses between an inline French and English pair by the active language.
    static QString selon(const QString& francais, const QString& anglais);
    // The same for a pair of UTF-8 literals.
    static QString selon(const char* francais, const char* anglais);
    // A page's own failure sentence followed by the reason the service gave, so that the
    // user learns why ("Impossible de charger les lots. Aucune entreprise active.").
    static QString avecRaison(const QString& phrase, const QString& raison);

    // Closes the page with `resultat`, once, as QDialog::done does: the page is popped from
    // its navigator when it is the top route, and the navigator hands `resultat` to the
    // callback its opener gave. Later calls do nothing; answers whether this call closed it.
    bool terminer(const QVariant& resultat = {});
    bool estTerminee() const { return m_terminee; }
    // The value the page closed with; invalid while it is open.
    const QVariant& resultat() const { return m_resultat; }

protected:
    // Call at the end of the derived constructor once the widgets exist.
    void connectRetranslation();
    virtual void retranslate() {}

private:
    bool m_terminee = false;
    QVariant m_resultat;
};

} // namespace zelvan
