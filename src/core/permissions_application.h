/*
 * Names the permission codes as shared string constants and describes the roles that are granted
 * them. A guard or page refers to a constant instead of typing the text, so a misspelt name fails
 * to compile where a misspelt string would simply match nothing. Catalogue entries and role grants
 * are both plain strings, joined by equality and not by the compiler. The lookups hand back const
 * references and a const pointer, so callers read shared lists and have no way here to change them
 * at run time.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvan {

// One entry of the permission catalogue.
struct PermissionSysteme {
    // The text by which a grant finds its entry, since `DefinitionRoleSysteme::permissions` holds
    // strings and not entries. An entry with module "stock" and action "voir" would have the code
    // "stock.voir".
    QString code; // "module.action"
    // The struct neither derives nor checks the code from these two parts, so whoever fills an
    // entry must keep all three in step.
    QString module;
    QString action;
    QString description; // shown to administrators next to the code
};

// One system role and the codes it is granted.
struct DefinitionRoleSysteme {
    // The key that definition() takes; two roles with the same code could not be told apart there.
    QString code;
    QString nom;
    QString description;
    // The default is the narrower choice: a definition that does not mention the flag is not
    // shared between enterprises.
    bool global = false; // one row without enterprise, shared by every enterprise
    // A string that is absent from the catalogue compiles here just as well, so a grant written
    // with the constants below is protected from typing mistakes.
    QStringList permissions;
};

// The closed catalogue of permission codes that guarded operations and pages name, and
// the seven system roles that bundle them. The catalogue order is the seeding order.
class PermissionsApplication {
public:
    // Product codes
    static const QString codesProduitsVoir;
    // Each of these constants is only declared here and needs one definition in a source file.
    // Declaring it does not put it in catalogue(): a new permission also takes a catalogue entry
    // and a place in the list of each role that should hold it. Code that runs during the static
    // initialisation of another source file must not count on these strings being filled yet,
    // because C++ leaves that order open between files.
    static const QString codesProduitsScanner;
    static const QString codesProduitsCreer;
    static const QString codesProduitsModifier;
    static const QString codesProduitsDesactiver;
    static const QString codesProduitsGenerer;
    static const QString codesProduitsImprimer;
    static const QString codesProduitsImprimerPrix;
    static const QString codesProduitsUtiliserVente;
    static const QString codesProduitsUtiliserAchat;
    static const QString codesProduitsUtiliserInventaire;
    static const QString codesProduitsVoirHistorique;
    // Cash receipts
    static const QString recusCaisseVoir;
    // An entry has no field for a parent or an implied code, so each right is granted by itself: a
    // role that lists the code for creating a receipt must also list the one for validating it if
    // it needs both.
    static const QString recusCaisseCreer;
    static const QString recusCaisseModifierBrouillon;
    // Validation has one code for each direction, like the ENTREE and SORTIE values of `typeRecu`
    // in `recus_caisse`, so a role can hold one without the other.
    static const QString recusCaisseValiderEntree;
    static const QString recusCaisseValiderSortie;
    static const QString recusCaisseSupprimerBrouillon;
    static const QString recusCaisseAnnuler;
    static const QString recusCaisseImprimer;
    static const QString recusCaisseVoirMontants;
    static const QString recusCaisseVoirTousUtilisateurs;
    // Supplier statements
    static const QString relevesFournisseursVoir;
    static const QString relevesFournisseursImprimer;
    static const QString relevesFournisseursExporter;
    static const QString relevesFournisseursVoirSoldes;
    // Supplier settlements
    static const QString reglementsFournisseursVoir;
    static const QString reglementsFournisseursCreer;
    static const QString reglementsFournisseursModifier;
    static const QString reglementsFournisseursSupprimerBrouillon;
    static const QString reglementsFournisseursValider;
    static const QString reglementsFournisseursImprimer;
    // Purchase bills
    static const QString bonsAchatFournisseursVoir;
    static const QString bonsAchatFournisseursCreer;
    static const QString bonsAchatFournisseursModifier;
    static const QString bonsAchatFournisseursSupprimerBrouillon;
    static const QString bonsAchatFournisseursValider;
    static const QString bonsAchatFournisseursPayerInitial;
    static const QString bonsAchatFournisseursImprimer;
    // Goods receipts
    static const QString receptionsFournisseursVoir;
    static const QString receptionsFournisseursCreer;
    static const QString receptionsFournisseursModifier;
    static const QString receptionsFournisseursSupprimerBrouillon;
    static const QString receptionsFournisseursValider;
    static const QString receptionsFournisseursImprimer;
    // Purchase orders
    static const QString commandesFournisseursVoir;
    static const QString commandesFournisseursCreer;
    static const QString commandesFournisseursModifier;
    static const QString commandesFournisseursSupprimerBrouillon;
    static const QString commandesFournisseursConvertir;
    // Dashboard, products, purchases, sales, customers, suppliers
    static const QString dashboardVoir;
    // A separate family from the `codesProduits` constants above: a grant on products does not
    // bring the matching grant on their codes.
    static const QString produitsVoir;
    static const QString produitsCreer;
    static const QString produitsModifier;
    static const QString produitsSupprimer;
    static const QString achatsVoir;
    static const QString achatsCreer;
    static const QString ventesVoir;
    static const QString ventesCreer;
    static const QString ventesAnnuler;
    static const QString clientsVoir;
    static const QString clientsCreer;
    static const QString clientsModifier;
    static const QString clientsSupprimer;
    static const QString fournisseursVoir;
    static const QString fournisseursCreer;
    static const QString fournisseursModifier;
    static const QString fournisseursSupprimer;
    // Supplier debts
    static const QString dettesFournisseursVoir;
    static const QString dettesFournisseursPayer;
    static const QString dettesFournisseursModifier;
    // Stock
    static const QString inventairesVoir;
    static const QString inventairesExecuter;
    static const QString lotsVoir;
    static const QString lotsGerer;
    static const QString peremptionsVoir;
    static const QString pertesVoir;
    static const QString pertesCreer;
    static const QString mouvementsVoir;
    // Reports, finance, assistant
    static const QString rapportsVoir;
    static const QString rapportsExporter;
    static const QString financesPrixAchat;
    static const QString financesValeurStock;
    static const QString financesBenefices;
    static const QString financesStatistiques;
    static const QString iaFinanciere;
    // Administration
    static const QString utilisateursVoir;
    static const QString utilisateursCreer;
    static const QString utilisateursModifier;
    static const QString utilisateursDesactiver;
    static const QString parametresVoir;
    static const QString parametresModifier;
    static const QString sauvegardesCreer;
    static const QString sauvegardesRestaurer;
    static const QString auditConsulter;
    // Printing
    static const QString impressionUtiliser;
    static const QString impressionConfigurer;
    static const QString impressionReimprimer;
    static const QString impressionEtiquettes;
    // Customer documents
    static const QString documentsClientsVoir;
    static const QString documentsClientsCreer;
    static const QString documentsClientsModifier;
    static const QString documentsClientsConvertir;
    static const QString documentsClientsAnnuler;
    static const QString documentsClientsSupprimerBrouillon;
    static const QString documentsClientsReleves;
    static const QString documentsClientsMultiEtablissements;

    // The 107 entries, in catalogue order.
    static const QList<PermissionSysteme>& catalogue();
    // Every catalogue code, in catalogue order.
    static const QStringList& tousLesCodesPermissions();
    // The seven system roles: super_admin, administrateur, gerant, comptable, caissier,
    // magasinier, lecture_seule.
    static const QList<DefinitionRoleSysteme>& definitions();
    // Nothing when the code is not a system role.
    static const DefinitionRoleSysteme* definition(const QString& codeRole);
    // Takes a permission code, whereas definition() takes a role code. Both are plain QString, so
    // the compiler does not notice when one is passed for the other.
    static bool estCodePermission(const QString& code);
};

} // namespace zelvan
