#pragma once

#include "core/ui/legal_document_type.h"
#include "ui/page.h"

#include <QList>

class QCheckBox;

namespace zelvan {

class AppSettingsService;

class OutlinedButton;
class PrimaryButton;
class StyledLabel;
class ZelvanModuleScaffold;

// Asks once, and again whenever a document's version changes, for the acceptance of the
// licence agreement and the privacy policy; all four documents can be read from here.
// Closes itself with true once the acceptance is stored; it cannot be left otherwise.
class LegalConsentPage : public Page {
    Q_OBJECT
public:
    explicit LegalConsentPage(AppSettingsService& settings, QWidget* parent = nullptr);

    bool accepte() const { return m_accepte; }
    bool enregistrementEnCours() const { return m_enregistrement; }

protected:
    void retranslate() override;

private:
    void continuer();
    void ouvrir(LegalDocumentType type);
    void majEtat();

    AppSettingsService& m_settings;
    bool m_accepte = false;
    bool m_enregistrement = false;
    ZelvanModuleScaffold* m_cadre;
    StyledLabel* m_titre;
    StyledLabel* m_introduction;
    QList<QPair<LegalDocumentType, OutlinedButton*>> m_documents;
    QCheckBox* m_case;
    StyledLabel* m_enonce;
    PrimaryButton* m_continuer;
};

} // namespace zelvan
