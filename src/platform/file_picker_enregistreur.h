#pragma once

#include "platform/file_picker.h"

#include <QStringList>

namespace zelvan {

// The test double: answers each pick with the path it is given (or nothing, or a failure)
// and records the extensions asked for.
class FilePickerEnregistreur final : public FilePicker {
public:
    std::optional<QString> reponse;
    bool echouer = false;
    QStringList extensions;

    std::optional<QString> choisirFichier(QWidget*, const QString&, const QString& extension) override {
        extensions << extension;
        if (echouer) {
            throw FilePickerErreur("picker unavailable");
        }
        return reponse;
    }
};

} // namespace zelvan
