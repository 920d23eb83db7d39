#include "ui/page.h"

#include "core/langue_active.h"
#include "ui/navigator.h"

namespace zelvan {

Page::Page(QWidget* parent) : QWidget(parent) {}

QString Page::langue() {
    return LangueActive::code();
}

QString Page::selon(const QString& francais, const QString& anglais) {
    return LangueActive::selon(francais, anglais);
}

QString Page::avecRaison(const QString& phrase, const QString& raison) {
    const QString r = raison.trimmed();
    return r.isEmpty() || r == phrase ? phrase : phrase + QLatin1Char(' ') + r;
}

QString Page::selon(const char* francais, const char* anglais) {
    return LangueActive::selon(francais, anglais);
}

bool Page::terminer(const QVariant& resultat) {
    if (m_terminee) {
        return false;
    }
    m_terminee = true;
    m_resultat = resultat;
    // A page shown inside another one, or already covered by a later route, is not the
    // route to close: popping there would close someone else's page.
    if (Navigator* navigateur = Navigator::of(this); navigateur && navigateur->current() == this) {
        navigateur->pop(resultat);
    }
    return true;
}

void Page::connectRetranslation() {
    connect(&LangueActive::notifier(), &LanguageNotifier::changed, this, [this] { retranslate(); });
    retranslate();
}

} // namespace zelvan
