#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelvan {

// The one read of a picture printed on a document (the shop logo, a mobile-money QR image):
// the bytes of a local file under 10 MB. A blank path, a missing, unreadable or larger file,
// a directory or a URL give nothing, never a failure: the document is then built without
// the picture. Whether the bytes decode as an image is the document's business.
std::optional<QByteArray> lireImageDocument(const QString& chemin);

// The size above which a picture file is not read.
inline constexpr qint64 tailleMaxImageDocument = 10 * 1024 * 1024;

} // namespace zelvan
