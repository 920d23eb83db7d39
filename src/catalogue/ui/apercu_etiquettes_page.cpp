/*
 * Builds a PDF of product labels in a background task, starting from the constructor, and shows a
 * progress ring, then either the viewer or an error text in one stack. A share requested too early
 * is remembered and carried out when the PDF arrives, or answered with the error when the
 * preparation fails. Thermal printing takes a separate path: it starts from the label lines and
 * the configuration and does not need the PDF.
 */
#include "catalogue/ui/apercu_etiquettes_page.h"

#include "ui/background_task.h"
#include "ui/documents/visionneuse_pdf.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

ApercuEtiquettesPage::ApercuEtiquettesPage(ServicesPagesEtiquettes services,
                                           QList<LigneEtiquetteProduit> lignes,
                                           ConfigurationEtiquetteProduit configuration, QWidget* parent)
    : Page(parent), m_services(std::move(services)), m_lignes(std::move(lignes)),
      m_configuration(std::move(configuration)), m_cadre(new ZelvanModuleScaffold),
      m_pile(new QStackedWidget), m_erreur(new QLabel), m_visionneuse(new VisionneusePdf) {
    setObjectName(QStringLiteral("label-pdf-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cadre);
    auto* attente = new QWidget;
    // The waiting view is the first widget added to the stack, so it is the one shown until
    // preparer() delivers a result.
    auto* a = new QVBoxLayout(attente);
    a->addWidget(new CircularProgress(40), 0, Qt::AlignCenter);
    m_pile->addWidget(attente);
    m_erreur->setObjectName(QStringLiteral("label-pdf-error"));
    // Plain text keeps a message containing characters such as "<" from being read as markup.
    m_erreur->setTextFormat(Qt::PlainText);
    m_erreur->setWordWrap(true);
    m_erreur->setAlignment(Qt::AlignCenter);
    m_pile->addWidget(m_erreur);
    m_pile->addWidget(m_visionneuse);
    m_cadre->setBody(m_pile);
    const QColor blanc = QColor::fromRgb(ModuleTheme::onTitleBar);
    m_partager = m_cadre->addAction(QStringLiteral("label-pdf-share"),
                                    Glyphes::icone(Glyphes::Glyphe::FlecheSortie, blanc),
                                    QStringLiteral("Partager PDF"), [this] { partager(); });
    m_thermique = m_cadre->addAction(
        QStringLiteral("label-pdf-thermal"), Glyphes::icone(Glyphes::Glyphe::Imprimante, blanc),
        QStringLiteral("Imprimer en thermique"), [this] { imprimerThermique(); });
    m_cadre->setBackHandler([this] { terminer(); });
    // retranslate() dereferences the frame and both buttons, so the translation hook is connected
    // only after they exist.
    connectRetranslation();
    preparer();
}

void ApercuEtiquettesPage::retranslate() {
    m_cadre->setTitle(selon("Aperçu des étiquettes", "Label preview"));
    m_partager->setToolTip(selon("Partager PDF", "Share PDF"));
    m_partager->setAccessibleName(m_partager->toolTip());
    m_thermique->setToolTip(selon("Imprimer en thermique", "Print on thermal printer"));
    m_thermique->setAccessibleName(m_thermique->toolTip());
}

QString ApercuEtiquettesPage::erreur() const {
    // The visible view decides, not the label's text: the result is an empty string while the ring
    // or the viewer is shown.
    return m_pile->currentWidget() == m_erreur ? m_erreur->text() : QString();
}

void ApercuEtiquettesPage::preparer() {
    EtiquetteProduitActionsService& actions = m_services.actions;
    // The task works on its own copies of the configuration and the lines, so it does not read the
    // page's members from another thread. The service is captured by reference and must outlive
    // the task.
    BackgroundTask::lancer<DocumentEtiquettesProduits>(
        this, [&actions, c = m_configuration, l = m_lignes] { return actions.preparerPdf(c, l); },
        [this](const DocumentEtiquettesProduits& document) {
            // This must be cleared before the pending share below: partager() would otherwise see
            // a preparation still running, set the request again and return.
            m_enPreparation = false;
            m_document = document;
            m_visionneuse->afficher(document.octets, document.nomFichier);
            m_pile->setCurrentWidget(m_visionneuse);
            // A share asked while the PDF was being made goes on now.
            if (m_partageDemande) {
                m_partageDemande = false;
                partager();
            }
        },
        [this](std::exception_ptr erreur) {
            m_enPreparation = false;
            m_erreur->setText(BackgroundTask::message(erreur));
            m_pile->setCurrentWidget(m_erreur);
            // A user who asked to share is still waiting for an answer, so the failure is also
            // shown in the message bar. Without a request, the error view alone tells it.
            if (m_partageDemande) {
                m_partageDemande = false;
                MessageBar::show(this, m_erreur->text(), MessageBar::Kind::Error);
            }
        });
}

void ApercuEtiquettesPage::partager() {
    if (m_enPreparation) {
        // The request is a flag and not a counter: three presses during the preparation lead to
        // one share.
        m_partageDemande = true;
        return;
    }
    // With the preparation over, a missing document means that it failed, and the error label
    // holds the reason.
    if (!m_document) {
        MessageBar::show(this, m_erreur->text(), MessageBar::Kind::Error);
        return;
    }
    try {
        m_services.actions.partager(*m_document);
    } catch (...) {
        MessageBar::show(this, BackgroundTask::message(std::current_exception()), MessageBar::Kind::Error);
    }
}

void ApercuEtiquettesPage::imprimerThermique() {
    // Printing takes two steps: the default printer is looked up in a background task, then the
    // run is started from that task's success callback. Each step reports its own failure in the
    // message bar.
    EtiquetteProduitActionsService& actions = m_services.actions;
    BackgroundTask::lancer<std::optional<ImprimanteConfiguree>>(
        this, [&actions] { return actions.imprimanteParDefaut(); },
        [this, &actions](const std::optional<ImprimanteConfiguree>& imprimante) {
            // No printer is an ordinary result of the lookup and not an exception, so it is
            // handled here and the run is not started.
            if (!imprimante) {
                MessageBar::show(this, selon("Aucune imprimante configurée.", "No printer configured."),
                                 MessageBar::Kind::Error);
                return;
            }
            actions.imprimerThermique(
                this, m_configuration, *imprimante, m_lignes,
                [this](const ResultatImpression& r) {
                    MessageBar::show(this, r.message,
                                     r.reussi() ? MessageBar::Kind::Success : MessageBar::Kind::Error);
                },
                [this](std::exception_ptr erreur) {
                    MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
                });
        },
        [this](std::exception_ptr erreur) {
            MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
        });
}

} // namespace zelvan
