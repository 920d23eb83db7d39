/*
 * Holds the fixed permission codes and the system roles that are granted them. The string
 * constants feed a catalogue, which cuts each code in two and adds a French description; the plain
 * list of codes and the read-only role are derived from it, while the other roles take the full
 * list or name their codes one by one. Each list is built on first use, then kept and handed out
 * by const reference. Calls run one way, from roles to codes to catalogue, and must stay so: a
 * list that asked for itself while being built would have undefined behaviour.
 */
#include "core/permissions_application.h"

namespace zelvan {

using P = PermissionsApplication;

// These strings are set up at program start, and C++ fixes no order between them and the globals
// of other source files. The catalogue copies them once, on its first call, so that call must not
// come from the initialiser of a global elsewhere, which could run before they are built. A new
// code needs a constant here and a catalogue entry: without the entry, estCodePermission answers
// false for it and the two administrator roles do not receive it.
const QString P::codesProduitsVoir = QStringLiteral("codes_produits.voir");
const QString P::codesProduitsScanner = QStringLiteral("codes_produits.scanner");
// Attaches a code to a product; creating the product itself is produits.creer, and generating an
// internal code is codes_produits.generer. A role meant to do all three needs the three codes, as
// the manager and the storekeeper have.
const QString P::codesProduitsCreer = QStringLiteral("codes_produits.creer");
const QString P::codesProduitsModifier = QStringLiteral("codes_produits.modifier");
const QString P::codesProduitsDesactiver = QStringLiteral("codes_produits.desactiver");
const QString P::codesProduitsGenerer = QStringLiteral("codes_produits.generer");
const QString P::codesProduitsImprimer = QStringLiteral("codes_produits.imprimer");
const QString P::codesProduitsImprimerPrix = QStringLiteral("codes_produits.imprimer_prix");
// Scanning is granted by place of use, beside the general codes_produits.scanner: sales here,
// purchases and inventories on the next two lines. The cashier and the accountant hold only the
// sales one, the storekeeper only the other two, and the manager all three.
const QString P::codesProduitsUtiliserVente = QStringLiteral("codes_produits.utiliser_vente");
const QString P::codesProduitsUtiliserAchat = QStringLiteral("codes_produits.utiliser_achat");
const QString P::codesProduitsUtiliserInventaire = QStringLiteral("codes_produits.utiliser_inventaire");
const QString P::codesProduitsVoirHistorique = QStringLiteral("codes_produits.voir_historique");
const QString P::recusCaisseVoir = QStringLiteral("recus_caisse.voir");
const QString P::recusCaisseCreer = QStringLiteral("recus_caisse.creer");
const QString P::recusCaisseModifierBrouillon = QStringLiteral("recus_caisse.modifier_brouillon");
// Money in and money out are validated under two separate codes, so a role can be given one
// without the other. The manager and the cashier hold both; the accountant, who can read and print
// receipts, holds neither.
const QString P::recusCaisseValiderEntree = QStringLiteral("recus_caisse.valider_entree");
const QString P::recusCaisseValiderSortie = QStringLiteral("recus_caisse.valider_sortie");
const QString P::recusCaisseSupprimerBrouillon = QStringLiteral("recus_caisse.supprimer_brouillon");
// Applies to a receipt already validated, where supprimer_brouillon removes one still in draft.
// Among the system roles only the two administrators hold it, through the full list: the manager
// and the cashier can validate a receipt but are not granted its cancellation.
const QString P::recusCaisseAnnuler = QStringLiteral("recus_caisse.annuler");
const QString P::recusCaisseImprimer = QStringLiteral("recus_caisse.imprimer");
// Opening receipts and seeing their amounts are two rights. The read-only role gets
// recus_caisse.voir but not this one, because its filter wants the action "voir" exactly; the
// manager, the accountant and the cashier name both codes.
const QString P::recusCaisseVoirMontants = QStringLiteral("recus_caisse.voir_montants");
// The cashier role goes without this code, while the manager and the accountant have it.
const QString P::recusCaisseVoirTousUtilisateurs = QStringLiteral("recus_caisse.voir_tous_utilisateurs");
const QString P::relevesFournisseursVoir = QStringLiteral("releves_fournisseurs.voir");
const QString P::relevesFournisseursImprimer = QStringLiteral("releves_fournisseurs.imprimer");
const QString P::relevesFournisseursExporter = QStringLiteral("releves_fournisseurs.exporter");
// Supplier balances have a code of their own, like the amounts of cash receipts. The manager and
// the accountant hold it; the read-only role gets the statements without it.
const QString P::relevesFournisseursVoirSoldes = QStringLiteral("releves_fournisseurs.voir_soldes");
// From here to commandes_fournisseurs.convertir, none of the roles written out by hand names a
// code. These four modules reach the two administrator roles through the full list, and the
// read-only role receives their four "voir" codes through its filter.
const QString P::reglementsFournisseursVoir = QStringLiteral("reglements_fournisseurs.voir");
const QString P::reglementsFournisseursCreer = QStringLiteral("reglements_fournisseurs.creer");
// The action is a plain "modifier", but the description limits it to drafts, as it does for
// purchase vouchers, receptions, orders and client documents. Cash receipts put the same limit in
// the code itself, with "modifier_brouillon".
const QString P::reglementsFournisseursModifier = QStringLiteral("reglements_fournisseurs.modifier");
const QString P::reglementsFournisseursSupprimerBrouillon =
    QStringLiteral("reglements_fournisseurs.supprimer_brouillon");
const QString P::reglementsFournisseursValider = QStringLiteral("reglements_fournisseurs.valider");
const QString P::reglementsFournisseursImprimer = QStringLiteral("reglements_fournisseurs.imprimer");
const QString P::bonsAchatFournisseursVoir = QStringLiteral("bons_achat_fournisseurs.voir");
const QString P::bonsAchatFournisseursCreer = QStringLiteral("bons_achat_fournisseurs.creer");
const QString P::bonsAchatFournisseursModifier = QStringLiteral("bons_achat_fournisseurs.modifier");
const QString P::bonsAchatFournisseursSupprimerBrouillon =
    QStringLiteral("bons_achat_fournisseurs.supprimer_brouillon");
const QString P::bonsAchatFournisseursValider = QStringLiteral("bons_achat_fournisseurs.valider");
// Recording the initial payment of a purchase voucher is granted apart from validating the
// voucher, and apart from dettes_fournisseurs.payer, which covers supplier payments.
const QString P::bonsAchatFournisseursPayerInitial = QStringLiteral("bons_achat_fournisseurs.payer_initial");
const QString P::bonsAchatFournisseursImprimer = QStringLiteral("bons_achat_fournisseurs.imprimer");
const QString P::receptionsFournisseursVoir = QStringLiteral("receptions_fournisseurs.voir");
const QString P::receptionsFournisseursCreer = QStringLiteral("receptions_fournisseurs.creer");
const QString P::receptionsFournisseursModifier = QStringLiteral("receptions_fournisseurs.modifier");
const QString P::receptionsFournisseursSupprimerBrouillon =
    QStringLiteral("receptions_fournisseurs.supprimer_brouillon");
const QString P::receptionsFournisseursValider = QStringLiteral("receptions_fournisseurs.valider");
const QString P::receptionsFournisseursImprimer = QStringLiteral("receptions_fournisseurs.imprimer");
const QString P::commandesFournisseursVoir = QStringLiteral("commandes_fournisseurs.voir");
const QString P::commandesFournisseursCreer = QStringLiteral("commandes_fournisseurs.creer");
const QString P::commandesFournisseursModifier = QStringLiteral("commandes_fournisseurs.modifier");
const QString P::commandesFournisseursSupprimerBrouillon =
    QStringLiteral("commandes_fournisseurs.supprimer_brouillon");
// Orders have this code but neither a "valider" nor an "imprimer" one, unlike the three supplier
// modules above, so code that builds an action name for any module must not assume that it exists.
const QString P::commandesFournisseursConvertir = QStringLiteral("commandes_fournisseurs.convertir");
// The storekeeper is the only system role without this code, so a start page that requires it
// would shut that role out.
const QString P::dashboardVoir = QStringLiteral("dashboard.voir");
const QString P::produitsVoir = QStringLiteral("produits.voir");
const QString P::produitsCreer = QStringLiteral("produits.creer");
const QString P::produitsModifier = QStringLiteral("produits.modifier");
// Products, clients and suppliers each have a "supprimer" code, and only the two administrator
// roles hold them. The manager can create and modify all three kinds but is not granted their
// deletion.
const QString P::produitsSupprimer = QStringLiteral("produits.supprimer");
const QString P::achatsVoir = QStringLiteral("achats.voir");
const QString P::achatsCreer = QStringLiteral("achats.creer");
const QString P::ventesVoir = QStringLiteral("ventes.voir");
const QString P::ventesCreer = QStringLiteral("ventes.creer");
const QString P::ventesAnnuler = QStringLiteral("ventes.annuler");
const QString P::clientsVoir = QStringLiteral("clients.voir");
const QString P::clientsCreer = QStringLiteral("clients.creer");
const QString P::clientsModifier = QStringLiteral("clients.modifier");
const QString P::clientsSupprimer = QStringLiteral("clients.supprimer");
const QString P::fournisseursVoir = QStringLiteral("fournisseurs.voir");
const QString P::fournisseursCreer = QStringLiteral("fournisseurs.creer");
const QString P::fournisseursModifier = QStringLiteral("fournisseurs.modifier");
const QString P::fournisseursSupprimer = QStringLiteral("fournisseurs.supprimer");
const QString P::dettesFournisseursVoir = QStringLiteral("dettes_fournisseurs.voir");
const QString P::dettesFournisseursPayer = QStringLiteral("dettes_fournisseurs.payer");
// Covers the due dates of supplier debts; recording a payment is the separate code above. The
// manager and the accountant hold both.
const QString P::dettesFournisseursModifier = QStringLiteral("dettes_fournisseurs.modifier");
const QString P::inventairesVoir = QStringLiteral("inventaires.voir");
// One code covers both creating and validating an inventory, where cash receipts and supplier
// documents split the two steps.
const QString P::inventairesExecuter = QStringLiteral("inventaires.executer");
const QString P::lotsVoir = QStringLiteral("lots.voir");
const QString P::lotsGerer = QStringLiteral("lots.gerer");
const QString P::peremptionsVoir = QStringLiteral("peremptions.voir");
const QString P::pertesVoir = QStringLiteral("pertes.voir");
const QString P::pertesCreer = QStringLiteral("pertes.creer");
const QString P::mouvementsVoir = QStringLiteral("mouvements.voir");
const QString P::rapportsVoir = QStringLiteral("rapports.voir");
const QString P::rapportsExporter = QStringLiteral("rapports.exporter");
// The four finance codes are granted apart. The storekeeper holds this one alone, the manager and
// the accountant hold all four, and the cashier holds none. The read-only role has none either,
// since no action here is "voir".
const QString P::financesPrixAchat = QStringLiteral("finances.prix_achat");
const QString P::financesValeurStock = QStringLiteral("finances.valeur_stock");
const QString P::financesBenefices = QStringLiteral("finances.benefices");
const QString P::financesStatistiques = QStringLiteral("finances.statistiques");
const QString P::iaFinanciere = QStringLiteral("ia.financiere");
// The manager holds no code of this module, though that role does have parametres.voir. The
// read-only role receives the "voir" code of both modules, because its filter looks at the action
// and not at the module.
const QString P::utilisateursVoir = QStringLiteral("utilisateurs.voir");
const QString P::utilisateursCreer = QStringLiteral("utilisateurs.creer");
const QString P::utilisateursModifier = QStringLiteral("utilisateurs.modifier");
const QString P::utilisateursDesactiver = QStringLiteral("utilisateurs.desactiver");
const QString P::parametresVoir = QStringLiteral("parametres.voir");
const QString P::parametresModifier = QStringLiteral("parametres.modifier");
const QString P::sauvegardesCreer = QStringLiteral("sauvegardes.creer");
const QString P::sauvegardesRestaurer = QStringLiteral("sauvegardes.restaurer");
// The action is "consulter", so the read-only filter passes over it and only the two administrator
// roles hold it. Renaming the action to "voir" would open the audit log to the read-only role
// without any change to the roles.
const QString P::auditConsulter = QStringLiteral("audit.consulter");
const QString P::impressionUtiliser = QStringLiteral("impression.utiliser");
const QString P::impressionConfigurer = QStringLiteral("impression.configurer");
const QString P::impressionReimprimer = QStringLiteral("impression.reimprimer");
// Two codes are described as printing product labels, this one and codes_produits.imprimer. They
// are distinct strings, so granting one does not grant the other; the manager and the storekeeper
// hold both.
const QString P::impressionEtiquettes = QStringLiteral("impression.etiquettes");
const QString P::documentsClientsVoir = QStringLiteral("documents_clients.voir");
// Also covers deposits, as its description says. The accountant and the cashier hold it without
// documents_clients.modifier, so being able to create a client document does not imply being able
// to change the draft afterwards.
const QString P::documentsClientsCreer = QStringLiteral("documents_clients.creer");
const QString P::documentsClientsModifier = QStringLiteral("documents_clients.modifier");
const QString P::documentsClientsConvertir = QStringLiteral("documents_clients.convertir");
const QString P::documentsClientsAnnuler = QStringLiteral("documents_clients.annuler");
const QString P::documentsClientsSupprimerBrouillon = QStringLiteral("documents_clients.supprimer_brouillon");
// A reading right whose action is not "voir", so the read-only role does not get it. The manager
// and the accountant name it; the cashier goes without.
const QString P::documentsClientsReleves = QStringLiteral("documents_clients.releves");
const QString P::documentsClientsMultiEtablissements =
    QStringLiteral("documents_clients.multi_etablissements");

// One shared list, with its entries in the same order as the constants. That order carries over to
// the list of codes and to the read-only role, so a new entry placed in the middle shifts the
// positions after it in all of them. If several threads make the first call together, C++ lets one
// build the list while the others wait.
const QList<PermissionSysteme>& PermissionsApplication::catalogue() {
    // Built from the constants above so that a code is written once.
    static const QList<PermissionSysteme> entrees = [] {
        // Derives both halves from the code, so they cannot disagree with it. For
        // "codes_produits.imprimer_prix" the dot is at index 14: the first half is the 14
        // characters "codes_produits", the second starts at index 15 and is "imprimer_prix".
        const auto entree = [](const QString& code, const QString& description) {
            // Only the first dot separates; a later one would stay in the action. A code must
            // contain a dot: without one the index is -1, and left(-1) and mid(0) both return the
            // whole string, so the code would stand as its own module and its own action.
            const auto point = code.indexOf(QLatin1Char('.'));
            // The values are matched to the fields by position and are all strings, so a swap
            // would still compile. The read-only role depends on the action landing in its own
            // field.
            return PermissionSysteme{code, code.left(point), code.mid(point + 1), description};
        };
        return QList<PermissionSysteme>{
            entree(codesProduitsVoir, QStringLiteral("Consulter les codes des produits")),
            entree(codesProduitsScanner, QStringLiteral("Scanner les codes des produits")),
            entree(codesProduitsCreer, QStringLiteral("Associer un code à un produit")),
            entree(codesProduitsModifier, QStringLiteral("Modifier le code principal d’un produit")),
            entree(codesProduitsDesactiver, QStringLiteral("Désactiver un code produit")),
            entree(codesProduitsGenerer, QStringLiteral("Générer un code produit interne")),
            entree(codesProduitsImprimer, QStringLiteral("Imprimer les étiquettes produits")),
            entree(codesProduitsImprimerPrix, QStringLiteral("Afficher le prix sur les étiquettes produits")),
            entree(codesProduitsUtiliserVente, QStringLiteral("Utiliser le scan dans les ventes")),
            entree(codesProduitsUtiliserAchat, QStringLiteral("Utiliser le scan dans les achats")),
            entree(codesProduitsUtiliserInventaire, QStringLiteral("Utiliser le scan dans les inventaires")),
            entree(codesProduitsVoirHistorique, QStringLiteral("Consulter l’historique des codes produits")),
            entree(recusCaisseVoir, QStringLiteral("Consulter les reçus de caisse")),
            entree(recusCaisseCreer, QStringLiteral("Créer les reçus de caisse")),
            entree(recusCaisseModifierBrouillon, QStringLiteral("Modifier les reçus de caisse en brouillon")),
            entree(recusCaisseValiderEntree, QStringLiteral("Valider une entrée manuelle de caisse")),
            entree(recusCaisseValiderSortie, QStringLiteral("Valider une sortie manuelle de caisse")),
            entree(recusCaisseSupprimerBrouillon,
                   QStringLiteral("Supprimer les reçus de caisse en brouillon")),
            entree(recusCaisseAnnuler, QStringLiteral("Annuler un reçu de caisse validé")),
            entree(recusCaisseImprimer, QStringLiteral("Imprimer les reçus de caisse")),
            entree(recusCaisseVoirMontants, QStringLiteral("Consulter les montants des reçus de caisse")),
            entree(recusCaisseVoirTousUtilisateurs,
                   QStringLiteral("Consulter les reçus de tous les utilisateurs")),
            entree(relevesFournisseursVoir, QStringLiteral("Consulter les relevés de compte fournisseurs")),
            entree(relevesFournisseursImprimer,
                   QStringLiteral("Imprimer les relevés de compte fournisseurs")),
            entree(relevesFournisseursExporter,
                   QStringLiteral("Exporter les relevés de compte fournisseurs")),
            entree(relevesFournisseursVoirSoldes, QStringLiteral("Consulter les soldes fournisseurs")),
            entree(reglementsFournisseursVoir, QStringLiteral("Consulter les règlements fournisseurs")),
            entree(reglementsFournisseursCreer, QStringLiteral("Créer les règlements fournisseurs")),
            entree(reglementsFournisseursModifier,
                   QStringLiteral("Modifier les règlements fournisseurs en brouillon")),
            entree(reglementsFournisseursSupprimerBrouillon,
                   QStringLiteral("Supprimer les règlements fournisseurs en brouillon")),
            entree(reglementsFournisseursValider, QStringLiteral("Valider les règlements fournisseurs")),
            entree(reglementsFournisseursImprimer,
                   QStringLiteral("Imprimer les reçus de règlement fournisseur")),
            entree(bonsAchatFournisseursVoir, QStringLiteral("Consulter les bons d’achat fournisseur")),
            entree(bonsAchatFournisseursCreer, QStringLiteral("Créer les bons d’achat fournisseur")),
            entree(bonsAchatFournisseursModifier,
                   QStringLiteral("Modifier les bons d’achat fournisseur en brouillon")),
            entree(bonsAchatFournisseursSupprimerBrouillon,
                   QStringLiteral("Supprimer les bons d’achat fournisseur en brouillon")),
            entree(bonsAchatFournisseursValider, QStringLiteral("Valider les bons d’achat fournisseur")),
            entree(bonsAchatFournisseursPayerInitial,
                   QStringLiteral("Enregistrer le paiement initial d’un bon d’achat")),
            entree(bonsAchatFournisseursImprimer, QStringLiteral("Imprimer les bons d’achat fournisseur")),
            entree(receptionsFournisseursVoir, QStringLiteral("Consulter les bons de réception fournisseur")),
            entree(receptionsFournisseursCreer, QStringLiteral("Créer les bons de réception fournisseur")),
            entree(receptionsFournisseursModifier,
                   QStringLiteral("Modifier les bons de réception en brouillon")),
            entree(receptionsFournisseursSupprimerBrouillon,
                   QStringLiteral("Supprimer les bons de réception en brouillon")),
            entree(receptionsFournisseursValider,
                   QStringLiteral("Valider les bons de réception fournisseur")),
            entree(receptionsFournisseursImprimer,
                   QStringLiteral("Imprimer les bons de réception fournisseur")),
            entree(commandesFournisseursVoir, QStringLiteral("Consulter les bons de commande fournisseur")),
            entree(commandesFournisseursCreer, QStringLiteral("Créer les bons de commande fournisseur")),
            entree(commandesFournisseursModifier,
                   QStringLiteral("Modifier les bons de commande fournisseur en brouillon")),
            entree(commandesFournisseursSupprimerBrouillon,
                   QStringLiteral("Supprimer les bons de commande fournisseur en brouillon")),
            entree(commandesFournisseursConvertir,
                   QStringLiteral("Convertir un bon de commande fournisseur")),
            entree(dashboardVoir, QStringLiteral("Consulter le tableau de bord")),
            entree(produitsVoir, QStringLiteral("Consulter les produits")),
            entree(produitsCreer, QStringLiteral("Créer des produits")),
            entree(produitsModifier, QStringLiteral("Modifier des produits")),
            entree(produitsSupprimer, QStringLiteral("Supprimer des produits")),
            entree(achatsVoir, QStringLiteral("Consulter les achats")),
            entree(achatsCreer, QStringLiteral("Créer des achats")),
            entree(ventesVoir, QStringLiteral("Consulter les ventes")),
            entree(ventesCreer, QStringLiteral("Créer des ventes")),
            entree(ventesAnnuler, QStringLiteral("Annuler des ventes")),
            entree(clientsVoir, QStringLiteral("Consulter les clients")),
            entree(clientsCreer, QStringLiteral("Créer des clients")),
            entree(clientsModifier, QStringLiteral("Modifier des clients")),
            entree(clientsSupprimer, QStringLiteral("Supprimer des clients")),
            entree(fournisseursVoir, QStringLiteral("Consulter les fournisseurs")),
            entree(fournisseursCreer, QStringLiteral("Créer des fournisseurs")),
            entree(fournisseursModifier, QStringLiteral("Modifier des fournisseurs")),
            entree(fournisseursSupprimer, QStringLiteral("Supprimer des fournisseurs")),
            entree(dettesFournisseursVoir, QStringLiteral("Consulter les dettes fournisseurs")),
            entree(dettesFournisseursPayer, QStringLiteral("Enregistrer un paiement fournisseur")),
            entree(dettesFournisseursModifier,
                   QStringLiteral("Modifier les échéances des dettes fournisseurs")),
            entree(inventairesVoir, QStringLiteral("Consulter les inventaires")),
            entree(inventairesExecuter, QStringLiteral("Créer et valider des inventaires")),
            entree(lotsVoir, QStringLiteral("Consulter les lots")),
            entree(lotsGerer, QStringLiteral("Créer et modifier les lots")),
            entree(peremptionsVoir, QStringLiteral("Consulter les péremptions")),
            entree(pertesVoir, QStringLiteral("Consulter les pertes")),
            entree(pertesCreer, QStringLiteral("Enregistrer des pertes")),
            entree(mouvementsVoir, QStringLiteral("Consulter les mouvements de stock")),
            entree(rapportsVoir, QStringLiteral("Consulter les rapports")),
            entree(rapportsExporter, QStringLiteral("Exporter les rapports")),
            entree(financesPrixAchat, QStringLiteral("Consulter les prix d’achat et coûts moyens")),
            entree(financesValeurStock, QStringLiteral("Consulter la valeur financière du stock")),
            entree(financesBenefices, QStringLiteral("Consulter les bénéfices et les marges")),
            entree(financesStatistiques, QStringLiteral("Consulter les statistiques financières")),
            entree(iaFinanciere, QStringLiteral("Utiliser les analyses financières d’Assistant ZelVan")),
            entree(utilisateursVoir, QStringLiteral("Consulter les utilisateurs")),
            entree(utilisateursCreer, QStringLiteral("Créer des utilisateurs")),
            entree(utilisateursModifier, QStringLiteral("Modifier des utilisateurs")),
            entree(utilisateursDesactiver, QStringLiteral("Désactiver des utilisateurs")),
            entree(parametresVoir, QStringLiteral("Consulter les paramètres")),
            entree(parametresModifier, QStringLiteral("Modifier les paramètres")),
            entree(sauvegardesCreer, QStringLiteral("Créer des sauvegardes")),
            entree(sauvegardesRestaurer, QStringLiteral("Restaurer des sauvegardes")),
            entree(auditConsulter, QStringLiteral("Consulter le journal d’audit")),
            entree(impressionUtiliser, QStringLiteral("Imprimer les documents autorisés")),
            entree(impressionConfigurer, QStringLiteral("Configurer les imprimantes")),
            entree(impressionReimprimer, QStringLiteral("Réimprimer les documents historiques")),
            entree(impressionEtiquettes, QStringLiteral("Imprimer les étiquettes produit")),
            entree(documentsClientsVoir, QStringLiteral("Consulter les documents clients")),
            entree(documentsClientsCreer, QStringLiteral("Créer des documents clients et des acomptes")),
            entree(documentsClientsModifier, QStringLiteral("Modifier les documents clients en brouillon")),
            entree(documentsClientsConvertir, QStringLiteral("Convertir une pro forma ou une commande")),
            entree(documentsClientsAnnuler, QStringLiteral("Annuler un document client")),
            entree(documentsClientsSupprimerBrouillon,
                   QStringLiteral("Supprimer un brouillon de document client")),
            entree(documentsClientsReleves, QStringLiteral("Consulter les relevés de compte client")),
            entree(documentsClientsMultiEtablissements, QStringLiteral("Consulter plusieurs établissements")),
        };
    }();
    // Callers share this one object and must not change it through a cast: the code list and the
    // roles are derived from it once and would not follow.
    return entrees;
}

// The codes alone, one per catalogue entry and in the same order. Both administrator roles are
// granted this list, and estCodePermission searches it, so what counts as a known code and what an
// administrator holds cannot drift apart.
const QStringList& PermissionsApplication::tousLesCodesPermissions() {
    static const QStringList codes = [] {
        QStringList liste;
        // Asking for the catalogue here builds it if nobody has yet, so callers need no particular
        // order between the two methods.
        for (const auto& p : catalogue())
            liste << p.code;
        return liste;
    }();
    return codes;
}

// The built-in roles, built once from the catalogue and the constants. A role holds copies of its
// code strings, and nothing here compares a hand-written list with the catalogue: a constant named
// in a role but left out of the catalogue would be granted, yet estCodePermission would answer
// false for it.
const QList<DefinitionRoleSysteme>& PermissionsApplication::definitions() {
    static const QList<DefinitionRoleSysteme> roles = [] {
        // Read-only: every entry whose action is exactly "voir", in catalogue order.
        QStringList lecture;
        // The comparison is on the whole action, so "voir_montants", "voir_soldes" and
        // "voir_historique" are left out, as are reading rights with another name such as
        // audit.consulter. A new module with a "voir" action joins the read-only role by itself,
        // which must be kept in mind when naming one for sensitive data.
        for (const auto& p : catalogue())
            if (p.action == QStringLiteral("voir"))
                lecture << p.code;
        // Each role gives its code, its label, its description, a flag that is true for
        // super_admin alone, then its permission codes. The two administrator roles have the same
        // codes and differ by that flag. They and the read-only role follow the catalogue by
        // themselves; the manager, accountant, cashier and storekeeper lists do not, so a new code
        // reaches those four only when it is added to them by hand.
        return QList<DefinitionRoleSysteme>{
            {QStringLiteral("super_admin"), QStringLiteral("Super administrateur"),
             QStringLiteral("Administration globale de l’installation"), true, tousLesCodesPermissions()},
            {QStringLiteral("administrateur"), QStringLiteral("Administrateur"),
             QStringLiteral("Administration complète de l’entreprise"), false, tousLesCodesPermissions()},
            {QStringLiteral("gerant"),
             QStringLiteral("Gérant"),
             QStringLiteral("Gestion opérationnelle de l’entreprise"),
             false,
             {dashboardVoir,
              produitsVoir,
              produitsCreer,
              produitsModifier,
              codesProduitsVoir,
              codesProduitsScanner,
              codesProduitsCreer,
              codesProduitsModifier,
              codesProduitsDesactiver,
              codesProduitsGenerer,
              codesProduitsImprimer,
              codesProduitsImprimerPrix,
              codesProduitsUtiliserVente,
              codesProduitsUtiliserAchat,
              codesProduitsUtiliserInventaire,
              codesProduitsVoirHistorique,
              achatsVoir,
              achatsCreer,
              ventesVoir,
              ventesCreer,
              ventesAnnuler,
              clientsVoir,
              clientsCreer,
              clientsModifier,
              fournisseursVoir,
              fournisseursCreer,
              fournisseursModifier,
              dettesFournisseursVoir,
              dettesFournisseursPayer,
              dettesFournisseursModifier,
              relevesFournisseursVoir,
              relevesFournisseursImprimer,
              relevesFournisseursExporter,
              relevesFournisseursVoirSoldes,
              recusCaisseVoir,
              recusCaisseCreer,
              recusCaisseModifierBrouillon,
              recusCaisseValiderEntree,
              recusCaisseValiderSortie,
              recusCaisseSupprimerBrouillon,
              recusCaisseImprimer,
              recusCaisseVoirMontants,
              recusCaisseVoirTousUtilisateurs,
              inventairesVoir,
              inventairesExecuter,
              lotsVoir,
              lotsGerer,
              peremptionsVoir,
              pertesVoir,
              pertesCreer,
              mouvementsVoir,
              rapportsVoir,
              rapportsExporter,
              financesPrixAchat,
              financesValeurStock,
              financesBenefices,
              financesStatistiques,
              iaFinanciere,
              parametresVoir,
              impressionUtiliser,
              impressionReimprimer,
              impressionEtiquettes,
              documentsClientsVoir,
              documentsClientsCreer,
              documentsClientsModifier,
              documentsClientsConvertir,
              documentsClientsAnnuler,
              documentsClientsSupprimerBrouillon,
              documentsClientsReleves,
              documentsClientsMultiEtablissements}},
            {QStringLiteral("comptable"),
             QStringLiteral("Comptable"),
             QStringLiteral("Consultation financière, rapports et exports"),
             false,
             {dashboardVoir,
              produitsVoir,
              codesProduitsVoir,
              codesProduitsScanner,
              codesProduitsUtiliserVente,
              achatsVoir,
              ventesVoir,
              fournisseursVoir,
              dettesFournisseursVoir,
              dettesFournisseursPayer,
              dettesFournisseursModifier,
              relevesFournisseursVoir,
              relevesFournisseursImprimer,
              relevesFournisseursExporter,
              relevesFournisseursVoirSoldes,
              recusCaisseVoir,
              recusCaisseImprimer,
              recusCaisseVoirMontants,
              recusCaisseVoirTousUtilisateurs,
              rapportsVoir,
              rapportsExporter,
              financesPrixAchat,
              financesValeurStock,
              financesBenefices,
              financesStatistiques,
              iaFinanciere,
              impressionUtiliser,
              impressionReimprimer,
              documentsClientsVoir,
              documentsClientsCreer,
              documentsClientsReleves}},
            {QStringLiteral("caissier"),
             QStringLiteral("Caissier"),
             QStringLiteral("Encaissement et gestion courante des clients"),
             false,
             {dashboardVoir, ventesVoir, ventesCreer, clientsVoir, clientsCreer, clientsModifier,
              produitsVoir, impressionUtiliser, impressionReimprimer, documentsClientsVoir,
              documentsClientsCreer, recusCaisseVoir, recusCaisseCreer, recusCaisseModifierBrouillon,
              recusCaisseValiderEntree, recusCaisseValiderSortie, recusCaisseSupprimerBrouillon,
              recusCaisseImprimer, recusCaisseVoirMontants,
              // System roles are locked: without these no cashier could ever scan at the
              // checkout.
              codesProduitsVoir, codesProduitsScanner, codesProduitsUtiliserVente}},
            {QStringLiteral("magasinier"),
             QStringLiteral("Magasinier"),
             QStringLiteral("Gestion des stocks et approvisionnements"),
             false,
             {produitsVoir, produitsCreer, produitsModifier, codesProduitsVoir, codesProduitsScanner,
              codesProduitsCreer, codesProduitsModifier, codesProduitsDesactiver, codesProduitsGenerer,
              codesProduitsImprimer, codesProduitsImprimerPrix, codesProduitsUtiliserAchat,
              codesProduitsUtiliserInventaire, codesProduitsVoirHistorique, achatsVoir, achatsCreer,
              // Both purchase roads ask for purchase prices; without this no storekeeper
              // could record what comes in.
              financesPrixAchat, inventairesVoir, inventairesExecuter, lotsVoir, lotsGerer, peremptionsVoir,
              pertesVoir, pertesCreer, mouvementsVoir, impressionUtiliser, impressionReimprimer,
              impressionEtiquettes}},
            {QStringLiteral("lecture_seule"), QStringLiteral("Lecture seule"),
             QStringLiteral("Consultation sans modification"), false, lecture},
        };
    }();
    // The list does not change after this, so pointers to its elements, which definition() gives
    // out, stay valid until the program's static objects are destroyed.
    return roles;
}

// Looks a role up by its code, not by its label: "gerant" finds the manager, while "Gérant" finds
// nothing. The pointer refers to an element of the shared list, so the caller must neither delete
// it nor keep a null result unchecked.
const DefinitionRoleSysteme* PermissionsApplication::definition(const QString& codeRole) {
    // The loop variable has to be a reference: with a copy, the address returned would be that of
    // a local object that ends with the iteration.
    for (const auto& d : definitions())
        if (d.code == codeRole)
            return &d;
    // An unknown or empty role code ends here, as would a role that is not one of the built-in
    // ones.
    return nullptr;
}

// Tells whether a string is one of the catalogue's codes, not whether anyone holds it. The
// comparison is exact and case-sensitive: "produits.voir" is accepted, while "Produits.voir",
// "produits" alone and an empty string are not.
bool PermissionsApplication::estCodePermission(const QString& code) {
    // A walk through the list, 107 codes at present, on each call; a caller that checks many
    // strings in a loop may prefer to build a set from the list once.
    return tousLesCodesPermissions().contains(code);
}

} // namespace zelvan
