#pragma once

#include "platform/selecteur_image.h"

#include <QList>

namespace zelvan {

// The test double: answers each choice with the path it is given (or nothing, or a
// failure) and records the sources asked for.
class SelecteurImageEnregistreur final : public SelecteurImage {
public:
    bool camera = false;
    std::optional<QString> reponse;
    bool echouer = false;
    QList<Source> demandes;
    QList<int> qualites;

    bool cameraDisponible() const override { return camera; }
    std::optional<QString> choisir(Source source, QWidget*, int qualite) override {
        demandes << source;
        qualites << qualite;
        if (echouer) {
            throw SelecteurImageErreur("picker unavailable");
        }
        return reponse;
    }
};

} // namespace zelvan
