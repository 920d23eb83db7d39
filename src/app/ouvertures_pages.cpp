/*
 * Connects the subsystems' pages to each other, so that a page can open another without knowing
 * how it is built. Its functions take the shared PageServices and return either a new page or
 * closures that create one later; the closures hold the services by reference, so the services
 * must outlive them. An opener that navigates looks up the navigator from the calling widget,
 * pushes the page and turns the QVariant it closes with into a typed answer. The synchronisation
 * part also moves work to the sync thread and brings the outcome back to the UI thread.
 */
#include "app/ouvertures_pages.h"

#include "app/ouvertures_reseau_local.h"
#include "app/run_synchronisation_lan.h"
#include "app/suivi_synchronisation.h"
#include "lan/lan_application_lifecycle.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_production_composition.h"
#include "lan/services_lan.h"
#include "sync_engine/conflits_synchronisation.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_engine/synchronisation_service.h"
#include "sync_engine/ui/synchronisation_conflicts_page.h"
#include "sync_engine/ui/synchronisation_page.h"
#include "sync_engine/ui/synchronisation_status_indicator.h"
#include "sync_server/services_serveur_sync.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "cash/services_caisse.h"
#include "cash/services_documents_caisse.h"
#include "cash/ui/caisse_page.h"
#include "catalogue/services_catalogue.h"
#include "catalogue/ui/ajouter_produit_page.h"
#include "catalogue/ui/catalogue_entries.h"
#include "catalogue/ui/scanner_code_produit_page.h"
#include "catalogue/ui/services_pages_etiquettes.h"
#include "core/services_core.h"
#include "customers/services_clients.h"
#include "customers/ui/ajouter_client_page.h"
#include "customers/ui/creances_clients_page.h"
#include "finance/reprise_tentatives_service.h"
#include "finance/services_finance.h"
#include "payments/ui/paiement_qr_mobile_page.h"
#include "printing/ui/imprimantes_page.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchase_documents/ui/ajouter_commande_fournisseur_page.h"
#include "purchase_documents/ui/purchase_documents_entries.h"
#include "purchasing/fournisseur_service.h"
#include "purchasing/services_achats.h"
#include "purchasing/ui/ajouter_produit_achat_page.h"
#include "reports/services_documents_rapports.h"
#include "reports/services_rapports.h"
#include "reports/ui/rapports_page.h"
#include "reports/ui/statistiques_produit_page.h"
#include "reports/ui/valorisation_stock_page.h"
#include "sales/services_documents_vente.h"
#include "sales/services_ventes.h"
#include "sales/ui/apercu_document_vente_page.h"
#include "sales/ui/document_vente_actions_sheet.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "stock/services_stock.h"
#include "stock/ui/alertes_peremption_page.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "supplier_accounts/ui/dettes_fournisseurs_page.h"
#include "supplier_accounts/ui/paiement_dette_fournisseur_page.h"
#include "supplier_accounts/ui/releve_fournisseur_page.h"
#include "supplier_accounts/ui/supplier_accounts_entries.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/page_services.h"

namespace zelvan {

// Supplies the label pages with a scanner: it pushes the scan page and passes on what resultatDe
// reads from the closing value.
OuvrirEtiquettes ouvertureEtiquettes(PageServices& s) {
    ScannerEtiquette scanner = [&s](QWidget* depuis,
                                    std::function<void(std::optional<ScanCodeProduitResultat>)> lu) {
        auto* nav = Navigator::of(depuis);
        // Without a navigator the callback is still called, with no result, so the caller is not
        // left waiting for a scan that cannot start.
        if (!nav) {
            lu(std::nullopt);
            return;
        }
        nav->push(new ScannerCodeProduitPage(s.securite.contexteSecurite(), s.catalogue.cameras(), s.horloge),
                  [lu](const QVariant& r) { lu(ScannerCodeProduitPage::resultatDe(r)); });
    };
    // This is not recursion: the argument is the label pages' own service bundle, which selects
    // another overload.
    return ouvertureEtiquettes(servicesPagesEtiquettes(s, std::move(scanner)));
}

// Builds the dashboard and returns it without waiting for the report on interrupted attempts,
// which arrives later through the background task. Several sentences are joined with spaces into
// one bar; an empty list shows nothing.
QWidget* creerAccueil(PageServices& s) {
    auto* accueil = new DashboardPage(s, ouverturesAccueil(s));
    // Once signed in, the user learns what became of a sale, purchase or payment the last
    // run was recording when it stopped.
    BackgroundTask::lancer<QStringList>(
        accueil,
        [&reprise = s.finance.repriseTentatives(), francais = Page::francais()] {
            // The language was read when the task was created and travels as a plain bool, so the
            // work does not ask the page class for it.
            return reprise.rapporter(francais);
        },
        [accueil](const QStringList& phrases) {
            // Told once (the journal entry is gone once read): the bar stays until closed.
            if (!phrases.isEmpty())
                MessageBar::showUntilClosed(accueil, phrases.join(QLatin1Char(' ')),
                                            MessageBar::Kind::Warning,
                                            Page::selon(QStringLiteral("Fermer"), QStringLiteral("Close")));
        },
        [](std::exception_ptr) {});
    return accueil;
}

// The caller receives the page and has to push or parent it; nothing is shown here.
QWidget* ouvertureStatistiquesProduit(PageServices& s, const Produit& produit) {
    return new StatistiquesProduitPage(s.rapports.statistiques(), s.securite.contexteSecurite(), s.horloge,
                                       s.catalogue.images(), produit);
}

// The second argument is a factory for the expiry alerts, so that page is created when the reports
// page asks for it and not along with it.
QWidget* ouvertureRapports(PageServices& s) {
    return new RapportsPage(RapportsPage::Services{s.rapports.rapports(), s.documentsRapports.pdf(),
                                                   s.documentsRapports.excel(), s.securite.contexteSecurite(),
                                                   s.horloge},
                            [&s]() -> QWidget* {
                                return new AlertesPeremptionPage(s.stock.lots(), s.stock.pertes(),
                                                                 s.securite.contexteSecurite(), s.horloge);
                            });
}

// Each opener here creates a new page per call and leaves showing it to the dashboard. Only the
// synchronisation chip is conditional.
DashboardPage::Ouvertures ouverturesAccueil(PageServices& s) {
    DashboardPage::Ouvertures ouvertures;
    ouvertures.alertesPeremption = [&s]() -> QWidget* {
        return new AlertesPeremptionPage(s.stock.lots(), s.stock.pertes(), s.securite.contexteSecurite(),
                                         s.horloge);
    };
    ouvertures.creancesClients = [&s]() -> QWidget* {
        return new CreancesClientsPage(s.creances, s.clients.clients(), s.core.contexte(),
                                       s.securite.contexteSecurite());
    };
    ouvertures.dettesFournisseurs = [&s]() -> QWidget* {
        return new DettesFournisseursPage(servicesPagesFournisseurs(s));
    };
    ouvertures.valorisationStock = [&s]() -> QWidget* {
        return new ValorisationStockPage(s.catalogue.produits(), s.core.reglages(),
                                         s.securite.contexteSecurite());
    };
    ouvertures.assistant = [&s]() -> QWidget* { return new ZelvanIaPage(s, ouverturesAssistant(s)); };
    // Without a synchronisation engine there is no projection to follow, and the indicator opener
    // is left unset rather than returning an empty widget.
    if (SynchronisationUxProjectionLive* projection = projectionSynchronisation(s)) {
        ouvertures.indicateurSynchronisation = [&s, projection]() -> QWidget* {
            // The chip opens the page on the navigator it sits in.
            auto ici = std::make_shared<QPointer<QWidget>>();
            // The click handler has to be given before the chip exists, so it captures a shared
            // slot that is filled just after creation. The slot is a QPointer: if the chip is
            // destroyed, it reads as null instead of dangling.
            auto* chip = SynchronisationStatusIndicator::suivre(*projection, [&s, ici] {
                // The navigator is looked up at click time, because the chip has no place in a
                // window yet when it is created.
                Navigator* nav = *ici ? Navigator::of(*ici) : nullptr;
                // The page is built only once a navigator is found, so no page is left without an
                // owner; a null page is not pushed either.
                if (QWidget* page = nav ? pageSynchronisation(s) : nullptr)
                    nav->push(page);
            });
            *ici = chip;
            return chip;
        };
    }
    return ouvertures;
}

// Opens the payment of a supplier debt and refreshes the purchase order page afterwards. Without a
// navigator nothing happens.
DetailBonAchatFournisseurPage::OuvertureReglement ouvertureReglementDette(PageServices& s) {
    return [&s](QWidget* depuis, const DetteFournisseur& dette) {
        Navigator* nav = Navigator::of(depuis);
        if (!nav)
            return;
        // The calling page may be destroyed while the payment page is open, so it is held through
        // a QPointer until the answer comes.
        QPointer<QWidget> page(depuis);
        nav->push(new PaiementDetteFournisseurPage(s.fournisseurs.reglements(), dette, std::nullopt),
                  [page](const QVariant& resultat) {
                      // Reloads only if the payment page answered true and the caller still exists
                      // and is a purchase order detail page. From any other widget the cast gives
                      // null and the payment page just closes.
                      if (auto* bon = qobject_cast<DetailBonAchatFournisseurPage*>(page.data());
                          bon && resultat.toBool())
                          bon->charger();
                  });
    };
}

OuverturesReleves ouverturesReleves(PageServices& s) {
    OuverturesReleves o;
    // Blank text lists the suppliers without a filter, otherwise the trimmed text is searched: "
    // abc " looks for "abc", while three spaces give the full list.
    o.rechercher = [&fournisseurs = s.achats.fournisseurs()](const QString& texte) {
        const QList<Fournisseur> liste = texte.trimmed().isEmpty()
                                             ? fournisseurs.recupererFournisseurs()
                                             : fournisseurs.rechercherFournisseurs(texte.trimmed());
        QList<FournisseurReleve> resultat;
        resultat.reserve(liste.size());
        // A supplier without an id is left out, since a statement is opened by id; a missing
        // telephone becomes an empty string.
        for (const Fournisseur& f : liste)
            if (f.id)
                resultat << FournisseurReleve{*f.id, f.nom, f.telephone.value_or(QString())};
        return resultat;
    };
    // ferme runs when the purchase order page closes, whatever that page answers, and may be
    // empty. Without a navigator the page does not open and ferme is not called.
    o.ouvrirBonAchat = [&s](QWidget* depuis, qint64 bonId, std::function<void()> ferme) {
        Navigator* nav = Navigator::of(depuis);
        if (!nav)
            return;
        // The order page gets its label and payment openers as functions of PageServices, so they
        // are resolved when needed.
        nav->push(
            new DetailBonAchatFournisseurPage(servicesPagesDocumentsAchat(
                                                  s, [](PageServices& p) { return ouvertureEtiquettes(p); },
                                                  [](PageServices& p) { return ouvertureReglementDette(p); }),
                                              bonId),
            [ferme](const QVariant&) {
                if (ferme)
                    ferme();
            });
    };
    return o;
}

// No callback is passed to push: the statement page returns nothing the supplier detail would use.
DetailFournisseurPage::OuvrirReleve ouvertureReleveFournisseur(PageServices& s) {
    return [&s](QWidget* depuis, qint64 fournisseurId) {
        if (Navigator* nav = Navigator::of(depuis))
            nav->push(new ReleveFournisseurPage(servicesPagesReleves(s, ouverturesReleves(s)), fournisseurId,
                                                s.horloge));
    };
}

// Pairs each linked page with the permission codes that go with it and a factory, so the financial
// dashboard can judge access before any page is built.
TableauFinancierPage::Ouvertures ouverturesTableauFinancier(PageServices& s) {
    TableauFinancierPage::Ouvertures o;
    // The register's own entry asks one of "ventes.creer" and "finances.statistiques"; the
    // dashboard's user holds the second.
    o.caisse = {{QStringLiteral("finances.statistiques")}, [&s]() -> QWidget* {
                    return new CaissePage(s.caisse.caisse(), s.caisse.recus(),
                                          s.documentsCaisse.actionsRecus(), s.securite.contexteSecurite());
                }};
    o.creances = {{QStringLiteral("clients.voir")}, [&s]() -> QWidget* {
                      return new CreancesClientsPage(s.creances, s.clients.clients(), s.core.contexte(),
                                                     s.securite.contexteSecurite());
                  }};
    // The permission code differs from one link to the next, so a user may hold the right to one
    // page and not to its neighbour.
    o.dettes = {{QStringLiteral("dettes_fournisseurs.voir")},
                [&s]() -> QWidget* { return new DettesFournisseursPage(servicesPagesFournisseurs(s)); }};
    o.valorisationStock = {{QStringLiteral("finances.valeur_stock")}, [&s]() -> QWidget* {
                               return new ValorisationStockPage(s.catalogue.produits(), s.core.reglages(),
                                                                s.securite.contexteSecurite());
                           }};
    return o;
}

// The product form opened from a code that matches nothing, the code filled in; its answer is
// the product created, or none.
static std::function<void(QWidget*, const QString&, std::function<void(std::optional<Produit>)>)>
ouvertureCreationProduit(PageServices& s) {
    // Shared by the checkout and the inventory scan, so both create a missing product through the
    // same form.
    return [&s](QWidget* depuis, const QString& code, std::function<void(std::optional<Produit>)> produit) {
        auto* nav = Navigator::of(depuis);
        if (!nav) {
            produit(std::nullopt);
            return;
        }
        ServicesFormulaireProduit formulaire = servicesFormulaireProduit(s);
        // The label opener is added before the bundle is moved into the page; afterwards
        // formulaire no longer holds usable contents.
        formulaire.etiquettes = ouvertureEtiquettes(s);
        nav->push(
            new AjouterProduitPage(std::move(formulaire), std::nullopt, code), [produit](const QVariant& r) {
                // Closing the form without a product gives a value that does not convert to
                // Produit, which becomes nullopt. A default-built Produit would look like a real
                // one to the caller.
                produit(r.canConvert<Produit>() ? std::optional<Produit>(r.value<Produit>()) : std::nullopt);
            });
    };
}

// Each pushes its page on the checkout's navigator; without one (the checkout shown on its
// own) it answers at once with nothing.
AjouterVentePage::Ouvertures ouverturesCaissePro(PageServices& s) {
    AjouterVentePage::Ouvertures o;
    // Reads a single code: the scan page closes with its result, and lecture receives it, or
    // nothing when resultatDe finds none.
    o.scannerCode = [&s](QWidget* depuis, AjouterVentePage::SurLecture lecture) {
        auto* nav = Navigator::of(depuis);
        if (!nav) {
            lecture(std::nullopt);
            return;
        }
        nav->push(new ScannerCodeProduitPage(s.securite.contexteSecurite(), s.catalogue.cameras(), s.horloge),
                  [lecture](const QVariant& r) { lecture(ScannerCodeProduitPage::resultatDe(r)); });
    };
    // In continuous mode the codes arrive through onScan while the scan page stays open, so push
    // gets no closing callback. Without a navigator onScan is simply never called.
    o.scannerContinu = [&s](QWidget* depuis, AjouterVentePage::SurScanContinu onScan) {
        if (auto* nav = Navigator::of(depuis)) {
            ScannerCodeProduitPage::Options options;
            options.modeContinu = true;
            options.onScan = std::move(onScan);
            nav->push(new ScannerCodeProduitPage(s.securite.contexteSecurite(), s.catalogue.cameras(),
                                                 s.horloge, std::move(options)));
        }
    };
    o.creerProduit = ouvertureCreationProduit(s);
    // The answer has three states: true, false, or nullopt when the page closes without deciding.
    o.paiementQrMobile = [&s](QWidget* depuis, const QString& mode, double montant, const QString& reference,
                              std::function<void(std::optional<bool>)> resultat) {
        auto* nav = Navigator::of(depuis);
        if (!nav) {
            resultat(std::nullopt);
            return;
        }
        nav->push(new PaiementQrMobilePage(s.core.reglages(), mode, montant, reference),
                  [resultat](const QVariant& r) {
                      // The type is tested because toBool on an empty QVariant gives false, which
                      // would turn a page closed without an answer into an explicit no.
                      resultat(r.typeId() == QMetaType::Bool ? std::optional<bool>(r.toBool())
                                                             : std::nullopt);
                  });
    };
    o.nouveauClient = [&s](QWidget* depuis, std::function<void(bool)> enregistre) {
        auto* nav = Navigator::of(depuis);
        if (!nav) {
            enregistre(false);
            return;
        }
        // Here two states are enough: an empty closing value reads as false, that is, no customer
        // saved.
        nav->push(new AjouterClientPage(s.clients.clients()),
                  [enregistre](const QVariant& r) { enregistre(r.toBool()); });
    };
    // The checkout shares the document opener used by the sale detail page, so both lead to the
    // same action sheet.
    o.documentVente = ouvertureDocumentVente(s);
    o.ouvrirCaisse = [&s](QWidget* depuis) {
        if (auto* nav = Navigator::of(depuis)) {
            nav->push(new CaissePage(s.caisse.caisse(), s.caisse.recus(), s.documentsCaisse.actionsRecus(),
                                     s.securite.contexteSecurite()));
        }
    };
    return o;
}

// Purchasing reuses the checkout's scan openers, so a change to them in ouverturesCaissePro takes
// effect here too.
OuverturesAchats ouverturesAchats(PageServices& s) {
    OuverturesAchats o;
    const AjouterVentePage::Ouvertures caisse = ouverturesCaissePro(s);
    o.nouvelAchat.scannerCode = caisse.scannerCode;
    o.nouvelAchat.etiquettes = ouvertureEtiquettes(s);
    // The same label opener serves the purchase pages and the new purchase form.
    o.etiquettes = o.nouvelAchat.etiquettes;
    o.releve = ouvertureReleveFournisseur(s);
    o.nouvelAchat.scannerContinu = caisse.scannerContinu;
    // Unlike the checkout, a new purchase expects a NouveauProduitAchatResultat and therefore
    // opens the purchasing product form, with the scanned code passed on.
    o.nouvelAchat.creerProduit =
        [&s](QWidget* depuis, const QString& code,
             std::function<void(std::optional<NouveauProduitAchatResultat>)> resultat) {
            auto* nav = Navigator::of(depuis);
            if (!nav) {
                resultat(std::nullopt);
                return;
            }
            nav->push(new AjouterProduitAchatPage(servicesFormulaireProduit(s), code),
                      [resultat](const QVariant& r) {
                          // A closing value of another type, such as the empty one left by going
                          // back, is reported as nullopt.
                          resultat(r.canConvert<NouveauProduitAchatResultat>()
                                       ? std::optional<NouveauProduitAchatResultat>(
                                             r.value<NouveauProduitAchatResultat>())
                                       : std::nullopt);
                      });
        };
    // The quick receipt opens the product form empty: the scanned code is not carried over.
    o.receptionRapide.creerProduit = [&s](QWidget* depuis,
                                          std::function<void(std::optional<Produit>)> produit) {
        auto* nav = Navigator::of(depuis);
        if (!nav) {
            produit(std::nullopt);
            return;
        }
        ServicesFormulaireProduit formulaire = servicesFormulaireProduit(s);
        formulaire.etiquettes = ouvertureEtiquettes(s);
        nav->push(new AjouterProduitPage(std::move(formulaire), std::nullopt, QString()),
                  [produit](const QVariant& r) {
                      // This form answers with a Produit, not with the purchase result used by the
                      // new purchase above.
                      produit(r.canConvert<Produit>() ? std::optional<Produit>(r.value<Produit>())
                                                      : std::nullopt);
                  });
    };
    return o;
}

// Opens the sheet of actions for a sale's document. It needs no navigator itself, since the sheet
// is a dialog over the caller; only the preview and printer pages opened from it do.
DetailVentePage::OuvertureDocument ouvertureDocumentVente(PageServices& s) {
    return [&s](QWidget* depuis, const VenteGroupe& vente, const QList<DetailVente>& lignes,
                bool reimpression, std::optional<ActionDocumentVente> action, std::function<void()> fin) {
        DocumentVenteActionsSheet::Ouvertures o;
        // The preview needs no shared services: the prepared bytes and file name are handed
        // straight to the page.
        o.apercu = [](QWidget* page, const DocumentVentePrepare& prepare, std::function<void()> ferme) {
            auto* nav = Navigator::of(page);
            if (!nav) {
                // ferme is called even when nothing could be opened, so the sheet gets its signal
                // to carry on.
                ferme();
                return;
            }
            nav->push(new ApercuDocumentVentePage(prepare.octets, prepare.nomFichier),
                      [ferme](const QVariant&) { ferme(); });
        };
        // Follows the preview's contract: ferme runs exactly once, at once without a navigator or
        // else when the printers page closes.
        o.imprimantes = [&s](QWidget* page, std::function<void()> ferme) {
            auto* nav = Navigator::of(page);
            if (!nav) {
                ferme();
                return;
            }
            nav->push(new ImprimantesPage(s.impression, s.securite.contexteSecurite()),
                      [ferme](const QVariant&) { ferme(); });
        };
        auto* feuille = new DocumentVenteActionsSheet(s.documentsVente.actions(), s.core.reglages(), vente,
                                                      lignes, reimpression, action, std::move(o), depuis);
        // The sheet deletes itself on closing. Its parent is the calling widget, so it is also
        // destroyed if that widget goes first.
        feuille->setAttribute(Qt::WA_DeleteOnClose);
        // finished is emitted whether the sheet is accepted or rejected, so fin marks the end and
        // not success; the result code is ignored.
        QObject::connect(feuille, &QDialog::finished, feuille, [fin](int) {
            if (fin) {
                fin();
            }
        });
        // open returns at once instead of blocking as exec would, so the caller learns of the end
        // only through fin. The connection above is made first for that reason.
        feuille->open();
    };
}

// Opens one sale from a customer's list. fin may be empty; when set it receives false if nothing
// could be opened, otherwise the detail page's closing value as a bool.
SectionVentesClient::OuvrirVente ouvertureVenteClient(PageServices& s) {
    return [&s](QWidget* depuis, const VenteGroupe& vente, std::function<void(bool)> fin) {
        auto* nav = Navigator::of(depuis);
        if (!nav) {
            if (fin) {
                fin(false);
            }
            return;
        }
        auto* detail = new DetailVentePage(vente, s.ventes.ventes(), s.securite.contexteSecurite());
        // Set before the push, so the document action is already connected when the page appears.
        detail->setOuvertureDocument(ouvertureDocumentVente(s));
        nav->push(detail, [fin](const QVariant& resultat) {
            if (fin) {
                fin(resultat.toBool());
            }
        });
    };
}

// Turns the assistant's answers into pages: a target name becomes an existing page, a restocking
// proposal becomes a supplier order form.
ZelvanIaPage::Ouvertures ouverturesAssistant(PageServices& s) {
    ZelvanIaPage::Ouvertures ouvertures;
    ouvertures.page = [&s](const QString& cible) -> QWidget* {
        // The two debt pages are built directly, before the registry is needed, so they open even
        // when s.modules is null.
        if (cible == QLatin1String("creances")) {
            return new CreancesClientsPage(s.creances, s.clients.clients(), s.core.contexte(),
                                           s.securite.contexteSecurite());
        }
        if (cible == QLatin1String("dettes_fournisseurs")) {
            return new DettesFournisseursPage(servicesPagesFournisseurs(s));
        }
        // The lists the drawer opens, as it opens them.
        static const QList<QPair<QString, QString>> entrees{
            {QStringLiteral("inventaires"), QStringLiteral("nav-inventories")},
            {QStringLiteral("ventes"), QStringLiteral("drawer-entry-sales")},
            {QStringLiteral("produits"), QStringLiteral("nav-products")},
            {QStringLiteral("clients"), QStringLiteral("drawer-entry-customers")},
            {QStringLiteral("achats"), QStringLiteral("drawer-entry-purchases")}};
        // The remaining targets come from the registered entries; without a registry there is
        // nothing to look in.
        if (!s.modules) {
            return nullptr;
        }
        // A target is resolved in two steps. "ventes" gives the identifier "drawer-entry-sales",
        // and the navigation entry with that identifier supplies the opener. Renaming an entry's
        // identifier without changing this table makes its target answer null.
        for (const auto& [nom, identifiant] : entrees) {
            if (nom != cible) {
                continue;
            }
            for (const EntreeModule& entree : s.modules->navigation()) {
                // An entry that has the identifier but no opener is passed over, since calling an
                // empty std::function would throw.
                if (entree.identifiant == identifiant && entree.ouvrir) {
                    return entree.ouvrir(s, nullptr);
                }
            }
        }
        // Reached for an unknown target or an entry that is not registered; the caller has to
        // accept a null page.
        return nullptr;
    };
    // The proposal goes to the order form as its starting content; nothing is ordered here.
    ouvertures.commande = [&s](const AssistantZelvanPreparationReapprovisionnement& proposition) -> QWidget* {
        // These values are matched by position, so a change in the order of
        // ServicesPagesDocumentsAchat's fields has to be repeated here. The last one is left
        // empty.
        return new AjouterCommandeFournisseurPage(ServicesPagesDocumentsAchat{s.documentsAchat.commandes(),
                                                                              s.documentsAchat.receptions(),
                                                                              s.achats.fournisseurs(),
                                                                              s.catalogue.produits(),
                                                                              s.securite.contexteSecurite(),
                                                                              s.horloge,
                                                                              &s.documentsAchat,
                                                                              &s.fournisseurs.dettes(),
                                                                              &s.securite.contexteSecurite(),
                                                                              ouvertureEtiquettes(s),
                                                                              {}},
                                                  std::nullopt, proposition);
    };
    return ouvertures;
}

// Gives the inventory its single scan, its continuous scan and the creation of a product for an
// unknown code.
OuverturesScanInventaire ouverturesScanInventaire(PageServices& s) {
    OuverturesScanInventaire o;
    o.scannerCode = [&s](QWidget* depuis, OuverturesScanInventaire::SurLecture lecture) {
        auto* nav = Navigator::of(depuis);
        if (!nav) {
            lecture(std::nullopt);
            return;
        }
        nav->push(new ScannerCodeProduitPage(s.securite.contexteSecurite(), s.catalogue.cameras(), s.horloge),
                  [lecture](const QVariant& r) { lecture(ScannerCodeProduitPage::resultatDe(r)); });
    };
    // Differs from the checkout's continuous scan in two ways: the scan page also receives the
    // inventory's controller and a summary factory, and ferme is told how the page closed.
    o.scannerContinu = [&s](QWidget* depuis, OuverturesScanInventaire::SurScan onScan, QObject* controleur,
                            std::function<QWidget*()> resume, std::function<void(bool)> ferme) {
        // Without a navigator this returns without calling ferme, unlike the single scan, which
        // answers with nullopt.
        auto* nav = Navigator::of(depuis);
        if (!nav)
            return;
        ScannerCodeProduitPage::Options options;
        options.modeContinu = true;
        // The callbacks are moved into the options and from there into the page; the controller is
        // passed as a plain pointer.
        options.onScan = std::move(onScan);
        options.controleurInventaire = controleur;
        options.resumeInventaire = std::move(resume);
        // ferme gets the closing value as a bool, so going back without an answer counts as false.
        nav->push(new ScannerCodeProduitPage(s.securite.contexteSecurite(), s.catalogue.cameras(), s.horloge,
                                             std::move(options)),
                  [ferme](const QVariant& r) { ferme(r.toBool()); });
    };
    o.creerProduit = ouvertureCreationProduit(s);
    return o;
}

namespace {

// Runs `operation` on the sync thread, where the scope's client run lives, and hands its
// failure (or none) back on the UI thread.
void surThreadSynchronisation(PageServices& s, std::function<void(RunSynchronisationLan&)> operation,
                              std::function<void(std::exception_ptr)> fin) {
    // The pointer is copied out because the closure runs later on another thread. s.lan must not
    // be null here; pageSynchronisation offers these operations only when it is set.
    ServicesLan* lan = s.lan;
    // Using the lifecycle object as context makes Qt run the closure in that object's thread, so
    // the caller returns without waiting.
    QMetaObject::invokeMethod(
        &lan->lifecycle(), [lan, operation = std::move(operation), fin = std::move(fin)] {
            std::exception_ptr erreur;
            try {
                // The run is looked up when the work starts, not at the click, as it may have
                // ended in between. The shared pointer keeps it alive during the operation; a
                // missing run or one of another type gives null and becomes an exception.
                auto run = std::dynamic_pointer_cast<RunSynchronisationLan>(lan->runCourant());
                if (!run)
                    throw SynchronisationHybrideException(ServicesLan::messageRunAbsent());
                operation(*run);
            } catch (...) {
                // Exceptions are caught here because they must not escape into the thread's event
                // loop; the pointer carries them to the UI side.
                erreur = std::current_exception();
            }
            // The application object lives in the main thread, so fin runs there and may touch
            // widgets. It is posted on both paths, with a null error meaning success.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [fin, erreur] { fin(erreur); });
        });
}

} // namespace

// Wraps the join page as a factory, so that the page is created on demand.
std::function<QWidget*()> ouvertureRejoindreServeurLan(PageServices& s) {
    return [&s]() -> QWidget* { return pageRejoindreServeur(s); };
}

// Null means synchronisation is not available, and callers have to test for it. Otherwise the
// pointer is borrowed: the dashboard's chip opener keeps it, so callers must not delete it.
SynchronisationUxProjectionLive* projectionSynchronisation(PageServices& s) {
    if (!s.syncEngine || !s.syncEngine->synchronisation())
        return nullptr;
    // The lifecycle is optional: without local network services the follower is given null and
    // still provides a projection.
    return &SuiviSynchronisation::de(*s.syncEngine->synchronisation(), s.lan ? &s.lan->lifecycle() : nullptr,
                                     s.horloge)
                .projection();
}

// Assembles the synchronisation page for this device's role. What does not apply is left empty in
// the dependencies, so the page can tell what it may offer. Returns null without an engine or its
// service.
QWidget* pageSynchronisation(PageServices& s) {
    if (!s.syncEngine || !s.syncEngine->synchronisation())
        return nullptr;
    ServicesSyncEngine& moteur = *s.syncEngine;
    // Without local network services both role flags are false, and the page gets neither a
    // network page nor the paired device's actions.
    const bool principal = s.lan && s.lan->composition().knownPrincipal();
    // A joining device holds an engine once it is paired with a principal device.
    const bool moteurPresent = s.lan && !principal && s.lan->pairings().current().has_value();
    // The empty fields are filled below according to role; the projection cannot be null here
    // because the guard above tested the same conditions.
    SynchronisationPage::Dependances d{.service = *moteur.synchronisation(),
                                       .autorisations = s.securite.contexteSecurite(),
                                       .horloge = s.horloge,
                                       .projection = projectionSynchronisation(s),
                                       .file = moteur.fileSynchronisation(),
                                       .pageReseauLocal = {},
                                       .appareilPrincipal = principal,
                                       .pageConflits = {},
                                       .initialiserServeur = {},
                                       .rapprocher = {}};
    // The network page depends on the role: a principal device with a server gets the server page,
    // another device gets the join page. A principal device without a server gets neither.
    if (s.lan && principal && s.lan->serveur())
        d.pageReseauLocal = [&s]() -> QWidget* { return pageServeurLan(s); };
    else if (s.lan && !principal)
        d.pageReseauLocal = ouvertureRejoindreServeurLan(s);
    // Conflicts, server initialisation and reconciliation belong to a paired joining device. This
    // condition also ensures that s.lan and the conflicts service are set for the closures below.
    if (moteurPresent && moteur.conflits()) {
        d.pageConflits = [&s, &moteur]() -> QWidget* {
            return new SynchronisationConflictsPage(*moteur.conflits(), s.securite.contexteSecurite());
        };
        // Starts the initialisation on the sync thread; fin receives the outcome later on the UI
        // thread.
        d.initialiserServeur = [&s](std::function<void(SynchronisationPage::IssueInitialisation)> fin) {
            surThreadSynchronisation(
                s, [](RunSynchronisationLan& run) { run.initialiserServeur(); },
                [fin](std::exception_ptr erreur) {
                    // A refusal because the server already holds data is an outcome the page
                    // handles apart, not an error: it arrives as a null erreur with
                    // serveurContientDonnees true. Any other failure keeps its exception and the
                    // flag stays false.
                    const bool donnees = SynchronisationService::refusParServeurNonVide(erreur);
                    fin({.erreur = donnees ? nullptr : erreur, .serveurContientDonnees = donnees});
                });
        };
        // Reconciliation needs no such distinction, so fin is passed on unchanged and gets the
        // exception or null.
        d.rapprocher = [&s](std::function<void(std::exception_ptr)> fin) {
            surThreadSynchronisation(
                s, [](RunSynchronisationLan& run) { run.rapprocher(); }, std::move(fin));
        };
    }
    return new SynchronisationPage(std::move(d));
}

} // namespace zelvan
