#include "ui/page.h"

#include "core/app_settings_service.h"

namespace zelvan {

Page::Page(QWidget* parent) : QWidget(parent) {}

QString Page::langue() { return AppSettingsService::instance().languageNotifier().value(); }

QString Page::tr2(const QString& francais, const QString& anglais) {
    return langue() == QLatin1String("en") ? anglais : francais;
}

void Page::connectRetranslation() {
    connect(&AppSettingsService::instance().languageNotifier(), &LanguageNotifier::changed, this,
            [this] { retranslate(); });
    retranslate();
}

} // namespace zelvan
