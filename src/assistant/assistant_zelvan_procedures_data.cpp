#include "assistant/assistant_procedure_l10n.h"
#include "assistant/assistant_zelvan_procedure.h"

#include "core/l10n/app_localizations.h"

namespace zelvan {

namespace {

// One procedure as the catalogue stores it. The titles, steps and navigation labels are
// texts of the localisation files (keys "assistantProcedure<Id>Title", "...Step<n>",
// "...Label"), so that both languages are edited in one place.
struct ProcedureCatalogueLigne {
    const char* id;
    const char* module;
    const char* permission;
    const char* cible; // none: the procedure offers no page
    QStringList phrases;
    int etapes;
};

QString procedureCatalogueTexte(const char* texte) {
    return QString::fromUtf8(texte);
}

} // namespace

const QList<AssistantZelvanProcedure>& assistantZelvanProcedures() {
    static const QList<AssistantZelvanProcedure> procedures = [] {
        // clang-format off
        const QList<ProcedureCatalogueLigne> lignes = {
            {"produits.ajouter", "Produits", "produits.creer", "produits",
             {"ajouter un produit", "créer un produit", "nouveau produit"}, 4},
            {"produits.modifier", "Produits", "produits.modifier", "produits",
             {"modifier un produit", "éditer un produit"}, 4},
            {"produits.supprimer", "Produits", "produits.supprimer", "produits",
             {"supprimer un produit"}, 4},
            {"produits.rechercher", "Produits", "produits.voir", "produits",
             {"rechercher un produit", "trouver un produit"}, 3},
            {"produits.codes", "Produits", "produits.voir", "produits",
             {"code barre produit", "qr produit", "scanner un produit"}, 4},
            {"stock.lots", "Stock", "lots.gerer", nullptr,
             {"gérer les lots", "ajouter un lot", "lot produit"}, 4},
            {"stock.peremptions", "Stock", "lots.voir", nullptr,
             {"voir les péremptions", "produits périmés", "alertes péremption"}, 3},
            {"stock.mouvements", "Stock", "mouvements.voir", nullptr,
             {"mouvements de stock", "historique du stock"}, 3},
            {"stock.pertes", "Stock", "pertes.creer", nullptr,
             {"enregistrer une perte", "détruire du stock", "perte de stock"}, 4},
            {"stock.inventaire", "Stock", "inventaires.executer", "inventaires",
             {"faire un inventaire", "créer un inventaire", "compter le stock"}, 4},
            {"stock.valorisation", "Stock", "finances.valeur_stock", nullptr,
             {"valorisation du stock", "valeur du stock"}, 3},
            {"ventes.creer", "Ventes et caisse", "ventes.creer", "ventes",
             {"enregistrer une vente", "faire une vente", "créer une vente", "comment vendre"}, 5},
            {"ventes.ticket", "Ventes et caisse", "impression.utiliser", "ventes",
             {"imprimer un ticket", "partager un ticket", "imprimer un reçu de vente"}, 3},
            {"ventes.historique", "Ventes et caisse", "ventes.voir", "ventes",
             {"historique des ventes", "retrouver une vente"}, 3},
            {"caisse.gerer", "Ventes et caisse", "recus_caisse.voir", nullptr,
             {"utiliser la caisse", "ouvrir une caisse", "fermer une caisse"}, 4},
            {"caisse.recus", "Ventes et caisse", "recus_caisse.creer", nullptr,
             {"ajouter un reçu de caisse", "enregistrer une entrée de caisse", "enregistrer une sortie de caisse"}, 4},
            {"ventes.paiement_electronique", "Ventes et caisse", "ventes.creer", nullptr,
             {"paiement électronique", "orange money", "mtn mobile money"}, 4},
            {"achats.creer", "Achats", "achats.creer", "achats",
             {"enregistrer un achat", "faire un achat", "nouvel achat"}, 5},
            {"achats.reception_rapide", "Achats", "achats.creer", "achats",
             {"réception rapide", "recevoir rapidement des produits"}, 4},
            {"achats.imprimer_codes", "Achats", "impression.etiquettes", "achats",
             {"imprimer les codes après achat", "étiquettes après achat"}, 4},
            {"clients.ajouter", "Clients", "clients.creer", "clients",
             {"ajouter un client", "créer un client", "nouveau client"}, 4},
            {"clients.modifier", "Clients", "clients.modifier", "clients",
             {"modifier un client", "éditer un client"}, 4},
            {"clients.documents", "Clients", "clients.voir", "clients",
             {"document client", "créer un devis client", "créer une facture client"}, 4},
            {"clients.proforma", "Clients", "clients.voir", "clients",
             {"facture pro forma", "facture proforma", "créer une proforma", "faire pro forma", "document au client avant la vente"}, 4},
            {"clients.creance", "Clients", "clients.voir", "creances",
             {"enregistrer une créance", "payer une créance", "règlement créance client"}, 4},
            {"fournisseurs.ajouter", "Fournisseurs", "fournisseurs.creer", nullptr,
             {"ajouter un fournisseur", "créer un fournisseur"}, 4},
            {"fournisseurs.modifier", "Fournisseurs", "fournisseurs.modifier", nullptr,
             {"modifier un fournisseur"}, 4},
            {"fournisseurs.commande", "Fournisseurs", "fournisseurs.voir", nullptr,
             {"commande fournisseur", "bon de commande fournisseur"}, 4},
            {"fournisseurs.reception", "Fournisseurs", "fournisseurs.voir", nullptr,
             {"bon de réception fournisseur", "réception fournisseur"}, 4},
            {"fournisseurs.bon_achat", "Fournisseurs", "achats.creer", nullptr,
             {"bon achat fournisseur", "bon d achat fournisseur"}, 4},
            {"fournisseurs.dette", "Fournisseurs", "dettes_fournisseurs.payer", "dettes_fournisseurs",
             {"payer une dette fournisseur", "régler une dette fournisseur", "règlement fournisseur"}, 4},
            {"fournisseurs.releve", "Fournisseurs", "fournisseurs.voir", nullptr,
             {"relevé fournisseur", "historique fournisseur"}, 4},
            {"analyse.statistiques", "Statistiques et finances", "finances.statistiques", nullptr,
             {"consulter les statistiques", "voir les statistiques"}, 4},
            {"analyse.rapports", "Statistiques et finances", "rapports.voir", nullptr,
             {"consulter les rapports", "exporter un rapport"}, 4},
            {"analyse.tableau_financier", "Statistiques et finances", "finances.statistiques", nullptr,
             {"tableau financier", "analyse financière"}, 4},
            {"utilisateurs.ajouter", "Utilisateurs et entreprise", "utilisateurs.creer", nullptr,
             {"ajouter un utilisateur", "créer un utilisateur"}, 4},
            {"utilisateurs.permissions", "Utilisateurs et entreprise", "utilisateurs.voir", nullptr,
             {"rôles et permissions", "permission utilisateur", "autorisation utilisateur", "permettre à un utilisateur de vendre", "limiter les permissions utilisateur", "attribuer un rôle utilisateur"}, 4},
            {"entreprise.etablissement", "Utilisateurs et entreprise", "parametres.voir", nullptr,
             {"changer d établissement", "sélectionner un établissement"}, 3},
            {"utilisateurs.mot_de_passe", "Utilisateurs et entreprise", "utilisateurs.modifier", nullptr,
             {"changer le mot de passe", "modifier mon mot de passe"}, 4},
            {"parametres.boutique", "Paramètres", "parametres.modifier", nullptr,
             {"configurer la boutique", "informations boutique"}, 4},
            {"parametres.imprimante", "Paramètres", "impression.configurer", nullptr,
             {"configurer une imprimante", "ajouter une imprimante"}, 4},
            {"parametres.ticket", "Paramètres", "parametres.modifier", nullptr,
             {"configurer les tickets", "personnaliser un ticket"}, 4},
            {"parametres.paiements", "Paramètres", "parametres.modifier", nullptr,
             {"configurer les paiements électroniques", "configurer orange money", "configurer mtn momo"}, 4},
            {"parametres.codes", "Paramètres", "parametres.modifier", nullptr,
             {"configurer les codes produits", "configurer le scanner"}, 4},
            {"sauvegarde.creer", "Sauvegarde", "sauvegardes.creer", nullptr,
             {"faire une sauvegarde", "sauvegarder mes données", "créer une sauvegarde"}, 4},
            {"sauvegarde.restaurer", "Sauvegarde", "sauvegardes.restaurer", nullptr,
             {"restaurer une sauvegarde", "restaurer mes données"}, 4},
            {"etiquettes.imprimer", "Étiquettes", "impression.etiquettes", nullptr,
             {"imprimer des étiquettes", "étiquettes produits"}, 4},
            {"sync.configurer", "Synchronisation", "parametres.modifier", nullptr,
             {"configurer la synchronisation", "activer la synchronisation", "synchroniser mes appareils"}, 4},
            {"sync.serveur", "Synchronisation", "parametres.modifier", nullptr,
             {"configurer le serveur lan", "créer un serveur lan"}, 4},
            {"sync.appareil", "Synchronisation", "parametres.modifier", nullptr,
             {"connecter un autre appareil", "connecter un deuxième appareil", "rejoindre un serveur"}, 4},
            {"sync.lancer", "Synchronisation", "parametres.modifier", nullptr,
             {"lancer la synchronisation", "synchroniser maintenant", "reprendre la synchronisation"}, 4},
            {"sync.outbox", "Synchronisation", "parametres.modifier", nullptr,
             {"opérations en attente", "file de synchronisation", "outbox"}, 4},
            {"sync.conflits", "Synchronisation", "parametres.modifier", nullptr,
             {"résoudre un conflit de synchronisation", "conflit de synchronisation", "conflits sync"}, 4},
            {"sync.hors_ligne", "Synchronisation", "parametres.modifier", nullptr,
             {"travailler hors ligne", "synchronisation hors ligne"}, 4},
            {"sync.initialiser", "Synchronisation", "parametres.modifier", nullptr,
             {"initialiser le serveur", "première synchronisation serveur"}, 4},
        };
        // clang-format on
        const AppLocalizations francais = AppLocalizations::fr();
        QList<AssistantZelvanProcedure> liste;
        liste.reserve(lignes.size());
        for (const ProcedureCatalogueLigne& ligne : lignes) {
            AssistantZelvanProcedure p;
            p.id = procedureCatalogueTexte(ligne.id);
            p.module = procedureCatalogueTexte(ligne.module);
            p.keywords = ligne.phrases;
            p.permission = procedureCatalogueTexte(ligne.permission);
            const QString cle = assistantProcedureKey(p.id);
            p.title = francais.text(cle + QLatin1String("Title"));
            for (int n = 1; n <= ligne.etapes; ++n) {
                p.steps << francais.text(cle + QLatin1String("Step") + QString::number(n));
            }
            if (ligne.cible) {
                p.navigationTarget = procedureCatalogueTexte(ligne.cible);
                p.navigationLabel = francais.text(cle + QLatin1String("Label"));
            }
            liste << p;
        }
        return liste;
    }();
    return procedures;
}

} // namespace zelvan
