#include "core/forme_nom_utilisateur.h"

namespace zelvan {

QString FormeNomUtilisateur::normaliser(const QString& nom) {
    // Folding the case may undo the compatibility form of a few letters: fold again.
    return nom.normalized(QString::NormalizationForm_KC)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_KC)
        .trimmed();
}

QString FormeNomUtilisateur::formeAnterieure(const QString& nom) {
    return nom.trimmed().toLower();
}

} // namespace zelvan
