/*
 * Lets the purchase-document pages preview, share and print a document, start a bill from it and
 * print labels for a receipt. The work is prepared through `BackgroundTask`, and its result comes
 * back to a callback that first checks that the page still exists. `pourCommande` and
 * `pourReception` bundle these steps into the handlers a detail page calls with itself and a
 * document id. Failures end in the message bar of the page concerned.
 */
#include "purchase_documents/ui/actions_documents_achat_pages.h"

#include "catalogue/impression_etiquette_depuis_flux_service.h"
#include "core/zelvan_exception.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchase_documents/ui/ajouter_bon_achat_fournisseur_page.h"
#include "purchase_documents/ui/detail_bon_reception_fournisseur_page.h"
#include "ui/background_task.h"
#include "ui/documents/sans_imprimante.h"
#include "ui/documents/visionneuse_pdf.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;

// Keeps the bytes with the printer they were prepared for, so that a default printer changed in
// the meantime does not receive a ticket laid out for another.
struct Envoi {
    ImprimanteConfiguree imprimante;
    QByteArray octets;
};

// Shows a caught error on the page, which must still exist: delayed callbacks test their guard
// before calling this.
void echec(QWidget* page, std::exception_ptr erreur) {
    MessageBar::show(page, BackgroundTask::message(erreur), MessageBar::Kind::Error);
}
} // namespace

// Shows a document that is already prepared. Viewing, printing and sharing all use the bytes held
// in `m_prepare`, so what is printed is what was seen, even if the document changes in the
// database meanwhile.
ApercuDocumentAchatPage::ApercuDocumentAchatPage(DocumentAchatPrepare prepare, ActionsDocumentAchat& actions,
                                                 QWidget* parent)
    : Page(parent), m_prepare(std::move(prepare)), m_actions(actions), m_cadre(new ZelvanModuleScaffold),
      m_visionneuse(new VisionneusePdf) {
    setObjectName(QStringLiteral("apercu-document-achat-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_visionneuse->setObjectName(QStringLiteral("purchase-document-viewer"));
    m_visionneuse->afficher(m_prepare.octets, m_prepare.nomFichier);
    m_cadre->setBody(m_visionneuse);
    auto* barre = new QWidget;
    auto* bl = new QHBoxLayout(barre);
    bl->setContentsMargins(16, 8, 16, 8);
    m_partager = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_partager->setObjectName(QStringLiteral("purchase-document-share"));
    m_partager->setIcone(G::Enregistrer);
    connect(m_partager, &QPushButton::clicked, this, &ApercuDocumentAchatPage::partager);
    m_imprimer = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_imprimer->setObjectName(QStringLiteral("purchase-document-print"));
    m_imprimer->setIcone(G::Imprimante);
    connect(m_imprimer, &QPushButton::clicked, this, &ApercuDocumentAchatPage::imprimer);
    // The stretch comes first and pushes both buttons to the end of the bar.
    bl->addStretch(1);
    bl->addWidget(m_partager);
    bl->addWidget(m_imprimer);
    m_cadre->setBottomBar(barre);
    m_cadre->setBackHandler([this] { terminer(); });
    layout->addWidget(m_cadre);
    // Comes last because `retranslate` uses the frame and both buttons, which have no text until
    // it runs.
    connectRetranslation();
}

// The title is the file name and does not depend on the language. The accessible names are set
// again with the texts, or a screen reader would keep the former language.
void ApercuDocumentAchatPage::retranslate() {
    m_cadre->setTitle(m_prepare.nomFichier);
    m_imprimer->setText(selon("Imprimer", "Print"));
    m_imprimer->setAccessibleName(m_imprimer->text());
    m_partager->setText(selon("Partager", "Share"));
    m_partager->setAccessibleName(m_partager->text());
}

// Without a printer the user is offered the PDF instead, which leads to `partager`. A successful
// print shows no message here; only a failure does.
void ApercuDocumentAchatPage::imprimer() {
    if (!m_actions.imprimanteDisponible()) {
        // The offer may be answered after the page has closed, so the callback holds a guarded
        // pointer rather than `this`.
        QPointer<ApercuDocumentAchatPage> moi(this);
        proposerPdfSansImprimante(this, QStringLiteral("purchase-document"), [moi] {
            if (moi)
                moi->partager();
        });
        return;
    }
    try {
        m_actions.imprimerPdf(m_prepare);
    } catch (const std::exception&) {
        echec(this, std::current_exception());
    }
}

void ApercuDocumentAchatPage::partager() {
    try {
        // A false result is not an error: nothing was saved, and nothing is announced.
        if (m_actions.partager(m_prepare))
            MessageBar::show(this, selon("Document enregistré.", "Document saved."),
                             MessageBar::Kind::Success);
    } catch (const std::exception&) {
        echec(this, std::current_exception());
    }
}

namespace ActionsPagesDocumentsAchat {

// Prepares the document, then pushes its preview on the page's navigator. `actions` is captured by
// reference and must outlive both the task and the preview page.
void ouvrirApercu(QWidget* page, ActionsDocumentAchat& actions, Preparation preparer) {
    // `QPointer` turns null when the page is destroyed, which tells the callbacks to drop the
    // result.
    QPointer<QWidget> garde(page);
    BackgroundTask::lancer<DocumentAchatPrepare>(
        page, std::move(preparer),
        [garde, &actions](const DocumentAchatPrepare& prepare) {
            if (!garde)
                return;
            // A page outside any navigator opens nothing.
            if (Navigator* navigateur = Navigator::of(garde))
                navigateur->push(new ApercuDocumentAchatPage(prepare, actions));
        },
        [garde](std::exception_ptr erreur) {
            if (garde)
                echec(garde, erreur);
        });
}

// As `ouvrirApercu`, but the prepared document goes straight to sharing, without a preview.
void partager(QWidget* page, ActionsDocumentAchat& actions, Preparation preparer) {
    QPointer<QWidget> garde(page);
    BackgroundTask::lancer<DocumentAchatPrepare>(
        page, std::move(preparer),
        [garde, &actions](const DocumentAchatPrepare& prepare) {
            if (!garde)
                return;
            // Sharing happens in the result callback, after the preparation has ended, so its
            // errors are caught here.
            try {
                if (actions.partager(prepare))
                    MessageBar::show(garde, Page::selon("Document enregistré.", "Document saved."),
                                     MessageBar::Kind::Success);
            } catch (const std::exception&) {
                echec(garde, std::current_exception());
            }
        },
        [garde](std::exception_ptr erreur) {
            if (garde)
                echec(garde, erreur);
        });
}

// Prints a ticket in two steps supplied by the caller: `preparer` turns a printer's settings into
// bytes, and `envoyer` sends them and reports through its last argument.
void imprimerThermique(
    QWidget* page, ActionsDocumentAchat& actions,
    std::function<QByteArray(const ImprimanteConfiguree&)> preparer,
    std::function<void(const QByteArray&, const ImprimanteConfiguree&, ActionsDocumentAchat::FinImpression)>
        envoyer) {
    QPointer<QWidget> garde(page);
    BackgroundTask::lancer<Envoi>(
        page,
        [&actions, preparer] {
            // The printer is read before the ticket is built because the bytes depend on its
            // settings. Having none is thrown as an error, so it reaches the user the same way as
            // a failed preparation.
            const auto imprimante = actions.imprimanteParDefaut();
            if (!imprimante)
                throw StateError(ActionsDocumentAchat::messageAucuneImprimante());
            return Envoi{*imprimante, preparer(*imprimante)};
        },
        [garde, envoyer](const Envoi& envoi) {
            if (!garde)
                return;
            // The outcome of the sending may arrive later still, so the page is tested a second
            // time. A failure shows the printer result's own message.
            envoyer(envoi.octets, envoi.imprimante, [garde](const ResultatImpression& resultat) {
                if (!garde)
                    return;
                if (resultat.reussi())
                    MessageBar::show(garde, Page::selon("Ticket imprimé.", "Ticket printed."),
                                     MessageBar::Kind::Success);
                else
                    MessageBar::show(garde, resultat.message, MessageBar::Kind::Error);
            });
        },
        [garde](std::exception_ptr erreur) {
            if (garde)
                echec(garde, erreur);
        });
}

// The handlers of an order's detail page. Without the document services the structure is returned
// with no handler set.
ActionsDetailDocumentAchat pourCommande(ServicesPagesDocumentsAchat services) {
    ActionsDetailDocumentAchat a;
    if (!services.documents)
        return a;
    // The handlers copy this pointer, so the services must live longer than any page holding them.
    ServicesDocumentsAchat* documents = services.documents;
    a.pdf = [documents](QWidget* page, qint64 id) {
        auto& actions = documents->actionsCommandes();
        // `actions` is itself a reference, so capturing it by reference reaches the service and
        // not the local name, and stays valid after this handler returns. The id is copied because
        // the work runs later.
        ouvrirApercu(page, actions, [&actions, id] { return actions.preparerPdf(id); });
    };
    a.partager = [documents](QWidget* page, qint64 id) {
        auto& actions = documents->actionsCommandes();
        partager(page, actions, [&actions, id] { return actions.preparerPdf(id); });
    };
    a.thermique = [documents](QWidget* page, qint64 id) {
        auto& actions = documents->actionsCommandes();
        imprimerThermique(
            page, actions,
            [&actions, id](const ImprimanteConfiguree& i) { return actions.preparerThermique(id, i); },
            [&actions](const QByteArray& o, const ImprimanteConfiguree& i,
                       ActionsDocumentAchat::FinImpression fin) {
                actions.imprimerThermique(o, i, std::move(fin));
            });
    };
    // The new bill page starts from the order: only `commandeId` is set in its origin.
    a.creerBonAchat = [services](QWidget* page, qint64 id) {
        if (Navigator* navigateur = Navigator::of(page)) {
            OrigineBonAchat origine;
            origine.commandeId = id;
            navigateur->push(new AjouterBonAchatFournisseurPage(services, origine));
        }
    };
    return a;
}

// As `pourCommande`, with the receipt services, plus the label handlers when labels are available.
ActionsDetailDocumentAchat pourReception(ServicesPagesDocumentsAchat services) {
    ActionsDetailDocumentAchat a;
    if (!services.documents)
        return a;
    ServicesDocumentsAchat* documents = services.documents;
    a.pdf = [documents](QWidget* page, qint64 id) {
        auto& actions = documents->actionsReceptions();
        ouvrirApercu(page, actions, [&actions, id] { return actions.preparerPdf(id); });
    };
    a.partager = [documents](QWidget* page, qint64 id) {
        auto& actions = documents->actionsReceptions();
        partager(page, actions, [&actions, id] { return actions.preparerPdf(id); });
    };
    a.thermique = [documents](QWidget* page, qint64 id) {
        auto& actions = documents->actionsReceptions();
        imprimerThermique(
            page, actions,
            [&actions, id](const ImprimanteConfiguree& i) { return actions.preparerThermique(id, i); },
            [&actions](const QByteArray& o, const ImprimanteConfiguree& i,
                       ActionsDocumentAchat::FinImpression fin) {
                actions.imprimerThermique(o, i, std::move(fin));
            });
    };
    a.creerBonAchat = [services](QWidget* page, qint64 id) {
        if (Navigator* navigateur = Navigator::of(page)) {
            OrigineBonAchat origine;
            // The origin takes a list of receipts; from a detail page it holds just this one.
            origine.receptionIds = {id};
            navigateur->push(new AjouterBonAchatFournisseurPage(services, origine));
        }
    };
    if (services.etiquettes) {
        // Makes a label handler for one of two modes: `tout` true prints every label, false lets
        // the user select. The opener is copied into the handler, which outlives this call.
        const auto etiquettes = [ouvrir = services.etiquettes](bool tout) {
            return [ouvrir, tout](QWidget* page, qint64 id) {
                // Gives null when the page is of another type; the labels then open with an empty
                // reference and no busy state.
                auto* detail = qobject_cast<DetailBonReceptionFournisseurPage*>(page);
                DemandeEtiquettes demande;
                demande.titre = Page::selon("Étiquettes de la réception", "Receipt labels");
                demande.reference = detail && detail->bon() ? detail->bon()->bon.reference : QString();
                demande.preparer = [id](ImpressionEtiquetteDepuisFluxService& flux) {
                    return flux.preparerDepuisReception(id);
                };
                demande.suite =
                    tout ? DemandeEtiquettes::Suite::toutImprimer : DemandeEtiquettes::Suite::selection;
                QPointer<QWidget> garde(page);
                // The page is marked busy before the opener is called, so that the callback's
                // release always comes after it, even if it is called at once.
                if (detail)
                    detail->setOccupe(true);
                ouvrir(page, demande, [garde] {
                    // If the page has closed, the guard holds null, the cast gives null too, and
                    // there is nothing to release.
                    if (auto* d = qobject_cast<DetailBonReceptionFournisseurPage*>(garde.data()))
                        d->setOccupe(false);
                });
            };
        };
        a.etiquettes = etiquettes(false);
        a.toutesEtiquettes = etiquettes(true);
    }
    return a;
}

} // namespace ActionsPagesDocumentsAchat

} // namespace zelvan
