#pragma once

#include "platform/detection_code_barres.h"

class QImage;

namespace zelvan {

// Finds every EAN-13, EAN-8, UPC-A, Code 128, Code 39 and QR code in one picture, in the
// reading order (left to right, then top to bottom). Safe to call from any thread; an empty or unreadable
// picture gives an empty list.
QList<DetectionCodeBarres> decoderCodesBarres(const QImage& image);

} // namespace zelvan
