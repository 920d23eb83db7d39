#pragma once

#include <QString>

namespace zelvan {

// The LIKE pattern of a document search: the trimmed text anywhere, with "%", "_" and "\"
// searched as themselves (the statements say ESCAPE '\'). An empty text matches everything.
class RechercheDocumentsAchat {
public:
    static QString motif(const QString& texte) {
        QString echappe = texte.trimmed();
        echappe.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
        echappe.replace(QStringLiteral("%"), QStringLiteral("\\%"));
        echappe.replace(QStringLiteral("_"), QStringLiteral("\\_"));
        return QStringLiteral("%") + echappe + QStringLiteral("%");
    }
};

} // namespace zelvan
