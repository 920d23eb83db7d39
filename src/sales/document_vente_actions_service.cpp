/*
 * Produces the documents of a sale and sends them to a printer, to sharing or to a file. preparer
 * builds a PDF that imprimer, partager and enregistrerPdf then reuse without generating it again.
 * Thermal printing is a chain: preparerTicket makes the bytes on a worker, the printer service
 * sends them, and consignerImpression updates the retry queue on a worker. Both ends of that chain
 * share the set of sales whose cash drawer was already opened, guarded by a mutex, so that one
 * sale doesn't open it twice.
 */
#include "sales/document_vente_actions_service.h"

#include "core/database_worker.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/language_notifier.h"
#include "core/permission_authorizer.h"
#include "platform/document_share_service.h"
#include "platform/i_document_printer.h"
#include "printing/image_document.h"
#include "printing/imprimante_service.h"
#include "printing/nom_fichier_document.h"
#include "printing/sur_worker_puis_ui.h"
#include "sales/document_vente_esc_pos_service.h"
#include "sales/document_vente_exception.h"
#include "sales/document_vente_service.h"
#include "sales/document_vente_ticket_data_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <memory>

namespace zelvan {

// The services are kept as references, so each must outlive this object and any print still
// running.
DocumentVenteActionsService::DocumentVenteActionsService(
    PermissionAuthorizer& autorisations, EnterpriseContextService& contexte,
    DocumentVenteTicketDataService& donnees, DocumentVenteService& pdf, DocumentVenteEscPosService& escPos,
    ImprimanteService& imprimantes, IDocumentPrinter& imprimanteDocuments, DocumentShareService& partage,
    const LanguageNotifier& langue, Horloge& horloge)
    : m_autorisations(autorisations), m_contexte(contexte), m_donnees(donnees), m_pdf(pdf), m_escPos(escPos),
      m_imprimantes(imprimantes), m_imprimanteDocuments(imprimanteDocuments), m_partage(partage),
      m_langue(langue), m_horloge(horloge) {}

QString DocumentVenteActionsService::codePermission(bool reimpression) {
    return reimpression ? QStringLiteral("impression.reimprimer") : QStringLiteral("impression.utiliser");
}

QString DocumentVenteActionsService::selon(const QString& francais, const QString& anglais) const {
    return m_langue.value() == QLatin1String("fr") ? francais : anglais;
}

std::optional<QByteArray> DocumentVenteActionsService::chargerLogo(const QString& chemin) const {
    return lireImageDocument(chemin);
}

// The company context is loaded on each call, so a changed logo appears on the next document.
// Callers check the permission first; this helper doesn't.
DocumentVenteTicketData DocumentVenteActionsService::donneesPour(const QList<DetailVente>& details,
                                                                 bool reimpression,
                                                                 const VenteGroupe& vente) {
    const EnterpriseContext contexte = m_contexte.charger();
    return m_donnees.preparer(details, chargerLogo(contexte.entreprise.logoPath), reimpression, vente);
}

DocumentVentePrepare DocumentVenteActionsService::preparer(const QList<DetailVente>& details,
                                                           FormatPapierImpression format, bool reimpression,
                                                           const VenteGroupe& vente) {
    // The permission comes first, so a refusal throws before any data is read or a PDF generated.
    // A reprint needs a different right from a first print.
    m_autorisations.exiger(codePermission(reimpression));
    const DocumentVenteTicketData donnees = donneesPour(details, reimpression, vente);
    return DocumentVentePrepare{m_pdf.genererDocument(donnees, format), nomFichier(vente.reference, format)};
}

bool DocumentVenteActionsService::imprimanteDisponible() const {
    return m_imprimanteDocuments.estDisponible();
}

bool DocumentVenteActionsService::imprimer(const DocumentVentePrepare& prepare) {
    if (!m_imprimanteDocuments.estDisponible()) {
        throw DocumentVenteException(QStringLiteral("Aucune application d’impression disponible."));
    }
    return m_imprimanteDocuments.imprimerPdf(prepare.octets, prepare.nomFichier);
}

std::optional<QString> DocumentVenteActionsService::partager(const DocumentVentePrepare& prepare) {
    DocumentPartage document;
    document.octets = prepare.octets;
    document.nomFichier = prepare.nomFichier;
    document.mime = QStringLiteral("application/pdf");
    document.sujet = prepare.nomFichier;
    document.texte = QStringLiteral("Document de vente ") + prepare.nomFichier;
    return m_partage.partager(document);
}

std::optional<QString> DocumentVenteActionsService::enregistrerPdf(const DocumentVentePrepare& prepare) {
    DocumentPartage document;
    document.octets = prepare.octets;
    document.nomFichier = prepare.nomFichier;
    document.sujet = prepare.nomFichier;
    return m_partage.partager(document);
}

void DocumentVenteActionsService::ouvrirDossier(const QString& chemin) {
    m_partage.ouvrirDossier(chemin);
}

std::optional<ImprimanteConfiguree>
DocumentVenteActionsService::recupererImprimanteThermiqueParDefaut(bool reimpression) {
    m_autorisations.exiger(codePermission(reimpression));
    return m_imprimantes.recupererImprimanteParDefaut();
}

// Has a lasting effect besides returning bytes: it may claim the drawer for this sale. Calling it
// a second time for the same first print gives a ticket without the pulse.
QByteArray DocumentVenteActionsService::preparerTicket(const QList<DetailVente>& details,
                                                       const ImprimanteConfiguree& imprimante,
                                                       bool reimpression, const VenteGroupe& vente,
                                                       bool* pulsation) {
    m_autorisations.exiger(codePermission(reimpression));
    const DocumentVenteTicketData donnees = donneesPour(details, reimpression, vente);
    // The drawer holds the cash of the sale being paid: a reprint, or the ticket of a sale
    // that no longer stands, has nothing to put in it.
    bool tiroir = imprimante.ouvrirTiroirCaisse && !reimpression && !donnees.annulee;
    // Looking up and claiming happen under one lock, so two tickets of the same sale prepared at
    // once can't both carry the pulse. A sale without an id can't be remembered, so its pulse
    // depends on the conditions above alone.
    if (tiroir && vente.id) {
        QMutexLocker verrou(&m_verrouTiroirs);
        // A second first print is a copy: the cash went into the drawer with the first.
        tiroir = !m_tiroirsOuverts.contains(*vente.id);
        if (tiroir)
            m_tiroirsOuverts.insert(*vente.id);
    }
    // Tells the caller whether this very ticket carries the pulse, which consignerImpression needs
    // in order to release only a claim made by the same print.
    if (pulsation)
        *pulsation = tiroir;
    return m_escPos.genererTicket(imprimante.couperPapier, donnees, imprimante.largeurPapierMm, tiroir);
}

void DocumentVenteActionsService::consignerImpression(const ResultatImpression& resultat,
                                                      const ImprimanteConfiguree& imprimante,
                                                      const VenteGroupe& vente, bool pulsation) {
    if (!vente.id) {
        return;
    }
    // Without the pulsation test, a failed copy would release the claim of an earlier ticket that
    // did print, and the drawer would open again. The lock ends with this block, before the queue
    // is read or written.
    if (!resultat.reussi() && pulsation) {
        // The ticket that carried the pulse did not print: the next one opens the drawer.
        QMutexLocker verrou(&m_verrouTiroirs);
        m_tiroirsOuverts.remove(*vente.id);
    }
    try {
        if (resultat.reussi()) {
            // A success clears the waiting attempt for this sale on this printer only; attempts on
            // other printers stay.
            m_imprimantes.supprimerTentative(*vente.id, imprimante.id);
            return;
        }
        // Stays 0 when the queue holds nothing for this sale and printer, which makes the new
        // attempt number 1.
        int precedent = 0;
        for (const TentativeImpression& t : m_imprimantes.recupererTentatives()) {
            if (t.venteId == *vente.id && t.imprimanteId == imprimante.id) {
                precedent = t.nombreTentatives;
                break;
            }
        }
        TentativeImpression tentative;
        tentative.venteId = *vente.id;
        tentative.reference = vente.reference;
        tentative.imprimanteId = imprimante.id;
        tentative.dateTentative = m_horloge.maintenant();
        // The count stops at 5: after 2 comes 3, and after 5 the sum of 6 is brought back to 5.
        tentative.nombreTentatives = std::clamp(precedent + 1, 1, 5);
        tentative.dernierStatut = resultat.statut;
        m_imprimantes.ajouterTentative(tentative);
    } catch (const std::exception& erreur) {
        // The print is done (or failed) whatever the queue says: reporting a printed ticket
        // as failed would have it printed again, drawer pulse and all.
        qWarning().noquote() << "File des impressions non mise à jour pour la vente" << *vente.id << ":"
                             << QString::fromUtf8(erreur.what());
    }
}

void DocumentVenteActionsService::imprimerThermique(QObject* contexte, const QList<DetailVente>& details,
                                                    const ImprimanteConfiguree& imprimante, bool reimpression,
                                                    const VenteGroupe& vente, FinImpression fin,
                                                    Echec echec) {
    // These results are shared because the worker step fills them and the later step reads them
    // after this method has returned. The exception travels the same way, as it can't propagate
    // from one thread to another by itself.
    auto octets = std::make_shared<QByteArray>();
    auto pulsation = std::make_shared<bool>(false);
    auto erreur = std::make_shared<std::exception_ptr>();
    surWorkerPuisUi(
        contexte,
        [this, octets, pulsation, erreur, details, imprimante, reimpression, vente] {
            try {
                *octets = preparerTicket(details, imprimante, reimpression, vente, pulsation.get());
            } catch (...) {
                *erreur = std::current_exception();
            }
        },
        [this, contexte, octets, pulsation, erreur, imprimante, reimpression, vente, fin, echec] {
            // When preparation failed there are no bytes to print and no attempt is recorded; the
            // caller hears of it through echec, if it gave one.
            if (*erreur) {
                if (echec) {
                    echec(*erreur);
                }
                return;
            }
            // The page may be destroyed while the printer works. The guarded pointer turns null
            // then, and repondre skips fin instead of calling into a dead page.
            const QPointer<QObject> garde(contexte);
            m_imprimantes.imprimerTicket(
                *octets, imprimante, codePermission(reimpression),
                [this, garde, imprimante, vente, fin, pulsation](const ResultatImpression& resultat) {
                    const auto repondre = [garde, fin, resultat] {
                        if (garde && fin) {
                            fin(resultat);
                        }
                    };
                    // Without an id there is no queue entry to update, so the answer is given at
                    // once.
                    if (!vente.id) {
                        repondre();
                        return;
                    }
                    // The queue is kept even when the page has gone meanwhile: the print happened.
                    surWorkerPuisUi(
                        QCoreApplication::instance(),
                        [this, resultat, imprimante, vente, pulsation] {
                            consignerImpression(resultat, imprimante, vente, *pulsation);
                        },
                        repondre);
                });
        });
}

void DocumentVenteActionsService::annulerImpressionEnAttente(const ImprimanteConfiguree& imprimante,
                                                             const VenteGroupe& vente) {
    // An unsaved sale has no id and so nothing queued to remove.
    if (vente.id) {
        m_imprimantes.supprimerTentative(*vente.id, imprimante.id);
    }
}

QString DocumentVenteActionsService::nomFichier(const QString& reference, FormatPapierImpression format) {
    QString nom = referencePourNomFichier(reference);
    // A reference that leaves nothing usable still gets a name: "ticket_vente.pdf", or
    // "facture_vente.pdf" in A4. Every format other than A4 is named as a ticket.
    if (nom.isEmpty()) {
        nom = QStringLiteral("vente");
    }
    return (format == FormatPapierImpression::a4 ? QStringLiteral("facture_") : QStringLiteral("ticket_")) +
           nom + QStringLiteral(".pdf");
}

} // namespace zelvan
