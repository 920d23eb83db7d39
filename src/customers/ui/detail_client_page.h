#pragma once

#include "customers/client.h"
#include "ui/page.h"

#include <QList>
#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class CardListModel;
class ClientService;
class ListTileCard;
class ModelCardListView;
class SectionFiche;
class SecurityContextService;
class ZelvanModuleScaffold;

// One customer: the contact details, the purchase figures (the profit only for a user who
// may see profits, whose query is not run otherwise) and the sections other subsystems add
// (the sales, registered by them as "customer" sections): the first one's cards under the
// sheet, every one's figures among the sheet's. The title bar edits the customer and deletes
// it after a confirmation; the page closes once the deletion is done.
class DetailClientPage : public Page {
    Q_OBJECT
public:
    // Builds the sections of a sheet about to open; handed by whoever opens the sheet.
    using FabriqueSections = std::function<QList<SectionFiche*>()>;

    // Opens the customer-document list of `clientId` over `depuis`; handed by the application.
    using OuvrirDocuments = std::function<void(QWidget* depuis, qint64 clientId)>;

    // The page owns `sections`.
    DetailClientPage(qint64 clientId, ClientService& clients, SecurityContextService& securite,
                     QList<SectionFiche*> sections = {}, QWidget* parent = nullptr);

    void charger();
    // Shows the "Documents clients" card, for a user who may see the documents.
    void setOuvrirDocuments(OuvrirDocuments ouvrir);
    void ouvrirDocuments();
    // The title-bar actions: the entry page with the customer, and the deletion.
    void modifier();
    void supprimer();
    // A card of the first section activated; the page reads again when it changed something.
    void activerCarte(int ligne);

    bool chargement() const { return m_chargement; }
    bool suppression() const { return m_suppression; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    const std::optional<Client>& client() const { return m_client; }
    const QList<SectionFiche*>& sections() const { return m_sections; }
    double total() const { return m_total; }
    double benefice() const { return m_benefice; }
    qint64 articles() const { return m_articles; }
    const std::optional<QString>& derniereVisite() const { return m_derniereVisite; }
    QToolButton* boutonModifier() const { return m_modifier; }
    QToolButton* boutonSupprimer() const { return m_supprimer; }
    // Null until the documents can be opened from here.
    ListTileCard* carteDocuments() const { return m_carteDocuments; }
    ModelCardListView* liste() const { return m_liste; }
    // The first section's cards; null without a section.
    CardListModel* modele() const;

    // A stored date as the customer pages show it: "Non renseignée" / "Not provided" when
    // blank, the text unchanged when it is not a date, else dd/MM/yyyy and, with `heure`,
    // " à " / " at " and the time.
    static QString date(const std::optional<QString>& texte, bool heure = false);
    // An amount rounded to a whole number, followed by " FCFA".
    static QString fcfa(double montant);

protected:
    void retranslate() override;
    bool eventFilter(QObject* objet, QEvent* event) override;

private:
    void afficher();
    void majActions();
    void disposerCartes();
    void remplirFiche();
    void remplirStatistiques();
    // One information line: the label in bold in a 110-pixel column, then the value or
    // "Non renseigné".
    void info(QGridLayout* grille, int rang, const QString& libelle, const std::optional<QString>& valeur);
    // One statistics row: the label on the left, the value in bold on the right.
    void statistique(QGridLayout* grille, int rang, const QString& libelle, const QString& valeur);
    // The error state: the icon, the message and "Réessayer".
    void etatErreur(const QString& message);

    qint64 m_id;
    ClientService& m_clients;
    SecurityContextService& m_securite;
    QList<SectionFiche*> m_sections;
    std::optional<Client> m_client;
    double m_total = 0.0;
    double m_benefice = 0.0;
    qint64 m_articles = 0;
    std::optional<QString> m_derniereVisite;
    bool m_avecBenefices = false;
    bool m_chargement = true;
    bool m_suppression = false;
    std::optional<QString> m_erreur;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_modifier;
    QToolButton* m_supprimer;
    ModelCardListView* m_liste;
    QWidget* m_entete;
    QGridLayout* m_cartes;
    QWidget* m_fiche;
    QWidget* m_statistiques;
    QLabel* m_titreHistorique;
    std::optional<bool> m_cartesEtroites;
    OuvrirDocuments m_ouvrirDocuments;
    QVBoxLayout* m_colonneEntete;
    ListTileCard* m_carteDocuments = nullptr;
};

} // namespace zelvan
