#include "ui/page.h"

#include "core/langue_active.h"

namespace zelvan {

Page::Page(QWidget* parent) : QWidget(parent) {}

QString Page::langue() {
    return LangueActive::code();
}

QString Page::selonLangue(const QString& francais, const QString& anglais) {
    return langue() == QLatin1String("en") ? anglais : francais;
}

void Page::connectRetranslation() {
    connect(&LangueActive::notifier(), &LanguageNotifier::changed, this, [this] { retranslate(); });
    retranslate();
}

} // namespace zelvan
