/*
 * Shows a supplier PDF already held in memory and prints that same document on request. Both
 * constructors end in one that stores the document and a print callback, then builds the scaffold,
 * viewer and print button. A click runs the callback, and whatever it throws becomes a message on
 * the page.
 */
#include "supplier_accounts/ui/apercu_reglement_fournisseur_page.h"

#include "supplier_accounts/reglement_fournisseur_actions_service.h"
#include "ui/documents/visionneuse_pdf.h"
#include "ui/feedback/message_bar.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/glyphes.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

// The callback keeps a reference to the actions service, which must therefore outlive the page.
ApercuReglementFournisseurPage::ApercuReglementFournisseurPage(ReglementFournisseurActionsService& actions,
                                                               ReglementFournisseurPdf document,
                                                               QWidget* parent)
    : ApercuReglementFournisseurPage(
          std::move(document), [&actions](const ReglementFournisseurPdf& d) { actions.imprimer(d); },
          parent) {}

ApercuReglementFournisseurPage::ApercuReglementFournisseurPage(ReglementFournisseurPdf document,
                                                               Imprimer impression, QWidget* parent)
    : Page(parent), m_impression(std::move(impression)), m_document(std::move(document)),
      m_cadre(new ZelvanModuleScaffold), m_visionneuse(new VisionneusePdf) {
    setObjectName(QStringLiteral("apercu-reglement-fournisseur-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_imprimer = m_cadre->addAction(QStringLiteral("supplier-payment-preview-print"),
                                    Glyphes::icone(Glyphes::Glyphe::Imprimante, Qt::white),
                                    QStringLiteral("Imprimer"), [this] { imprimer(); });
    // Reads the member, since the constructor's parameter has already been moved from.
    m_visionneuse->afficher(m_document.bytes, m_document.nomFichier);
    m_cadre->setBody(m_visionneuse);
    m_cadre->setBackHandler([this] { terminer(); });
    layout->addWidget(m_cadre);
    connectRetranslation();
}

// Needs m_imprimer, which is set only when the constructor adds the action. The title is the file
// name and stays the same in both languages.
void ApercuReglementFournisseurPage::retranslate() {
    m_cadre->setTitle(m_document.nomFichier);
    m_imprimer->setToolTip(selon("Imprimer", "Print"));
    m_imprimer->setAccessibleName(m_imprimer->toolTip());
}

void ApercuReglementFournisseurPage::imprimer() {
    // The system dialog belongs to the UI thread; nothing here reads the database.
    try {
        m_impression(m_document);
    } catch (...) {
        // Catching everything keeps exceptions from crossing Qt's event handling; an empty
        // callback, which throws when called, is reported here too.
        MessageBar::showFailure(this, {}, std::current_exception());
    }
}

} // namespace zelvan
