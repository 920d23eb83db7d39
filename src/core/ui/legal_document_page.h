#pragma once

#include "core/ui/legal_document_type.h"
#include "ui/page.h"

class QTextBrowser;

namespace zelvan {

class PrimaryButton;
class StyledLabel;
class ZelvanModuleScaffold;

// One legal document, full screen, in the active language: title, version line, the
// selectable text and a close button.
class LegalDocumentPage : public Page {
    Q_OBJECT
public:
    explicit LegalDocumentPage(LegalDocumentType type, QWidget* parent = nullptr);

    // The version that every document carries and that the consent compares with.
    static QString version() { return QStringLiteral("1.0"); }
    static QString titre(LegalDocumentType type, bool francais);
    static QString date(bool francais);
    static QString contenu(LegalDocumentType type, bool francais);
    static bool estFrancais();

    LegalDocumentType type() const { return m_type; }

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void majTitreBarre();

    LegalDocumentType m_type;
    ZelvanModuleScaffold* m_cadre;
    StyledLabel* m_titre;
    StyledLabel* m_version;
    QTextBrowser* m_texte;
    PrimaryButton* m_fermer;
};

} // namespace zelvan
