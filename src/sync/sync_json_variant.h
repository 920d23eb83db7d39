#pragma once

#include <QByteArrayView>
#include <QVariantMap>
#include <optional>

namespace zelvan::sync_json {

// A JSON object's text read into the values a change carries, with the readings of
// `versVariant` (integers as qint64, an unsigned past qint64 as a double, a key met twice keeps
// its last value); nothing when the text is not one JSON object.
std::optional<QVariantMap> lireObjetVariant(QByteArrayView texte);

} // namespace zelvan::sync_json
