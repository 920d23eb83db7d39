/*
 * Declares the picker that opens a real dialog, the counterpart of the recorder used by tests.
 */
#pragma once

#include "platform/file_picker.h"

namespace zelvan {

// The desktop's open-file dialog.
class FilePickerSysteme final : public FilePicker {
public:
    std::optional<QString> choisirFichier(QWidget* parent, const QString& titre,
                                          const QString& extension) override;
};

} // namespace zelvan
