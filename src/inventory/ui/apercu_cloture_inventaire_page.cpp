/*
 * Shows one finished closing report in a PDF viewer and offers to share or print it. The page owns
 * its copy of the report: the constructor fills the viewer from it, and both actions later hand
 * that same copy to the actions service. The service is held by reference, so it must outlive the
 * page.
 */
#include "inventory/ui/apercu_cloture_inventaire_page.h"

#include "inventory/inventaire_cloture_actions_service.h"
#include "ui/background_task.h"
#include "ui/documents/visionneuse_pdf.h"
#include "ui/feedback/message_bar.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/glyphes.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

ApercuClotureInventairePage::ApercuClotureInventairePage(InventaireClotureActionsService& actions,
                                                         RapportClotureInventaire rapport, QWidget* parent)
    : Page(parent), m_actions(actions), m_rapport(std::move(rapport)), m_cadre(new ZelvanModuleScaffold),
      m_visionneuse(new VisionneusePdf) {
    setObjectName(QStringLiteral("apercu-cloture-inventaire-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_partager = m_cadre->addAction(QStringLiteral("closing-report-share"),
                                    Glyphes::icone(Glyphes::Glyphe::Enregistrer, Qt::white),
                                    QStringLiteral("Partager"), [this] { partager(); });
    m_imprimer = m_cadre->addAction(QStringLiteral("closing-report-print"),
                                    Glyphes::icone(Glyphes::Glyphe::Imprimante, Qt::white),
                                    QStringLiteral("Imprimer"), [this] { imprimer(); });
    m_visionneuse->afficher(m_rapport.bytes, m_rapport.nomFichier);
    m_cadre->setBody(m_visionneuse);
    m_cadre->setBackHandler([this] { terminer(); });
    layout->addWidget(m_cadre);
    // Comes after the two addAction() calls because retranslate() dereferences both buttons.
    connectRetranslation();
}

void ApercuClotureInventairePage::retranslate() {
    m_cadre->setTitle(m_rapport.nomFichier);
    m_imprimer->setToolTip(selon("Imprimer", "Print"));
    // Copied from the tooltip just set, so the order matters: read earlier, it would give the
    // previous language's text.
    m_imprimer->setAccessibleName(m_imprimer->toolTip());
    m_partager->setToolTip(selon("Partager", "Share"));
    m_partager->setAccessibleName(m_partager->toolTip());
}

void ApercuClotureInventairePage::imprimer() {
    // The system dialogs belong to the UI thread; nothing here reads the database.
    try {
        m_actions.imprimer(m_rapport);
    } catch (...) {
        // The failure ends here as an error bar, since Qt does not support exceptions thrown
        // through its event handling. current_exception() has a value only while the handler runs.
        MessageBar::show(this, BackgroundTask::message(std::current_exception()), MessageBar::Kind::Error);
    }
}

void ApercuClotureInventairePage::partager() {
    try {
        m_actions.partager(m_rapport);
    } catch (...) {
        MessageBar::show(this, BackgroundTask::message(std::current_exception()), MessageBar::Kind::Error);
    }
}

} // namespace zelvan
