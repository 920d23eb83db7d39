#pragma once

#include "catalogue/produit.h"
#include "purchase_documents/ui/affichage_documents_achat.h"
#include "purchase_documents/ui/cadre_formulaire_document_achat.h"
#include "purchasing/fournisseur.h"
#include "ui/background_task.h"
#include "ui/page.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace zelvan {

class ChampMultiligne;
class EnregistrementFormulaire;
class SelectField;
class SqueletteDetail;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;
enum class FiltreProduit;

// The page the purchase order, goods receipt and purchase bill forms are: the module scaffold
// around a centred column, and in it the form under its states (loading, error with
// "Réessayer"); the supplier choice on top, the entry of a product line (the product picked
// from the catalogue, its quantity and price), the zone of the line cards, the notes and the
// one save at a time. Each form lays its own fields between those pieces, every piece named
// after the form's prefix ("order-form-quantity"), and reads what it edits over the suppliers
// and products this page reads first.
class FormulaireDocumentAchatPage : public Page {
    Q_OBJECT
public:
    ~FormulaireDocumentAchatPage() override;

    // Reads the form again (the retry of its error state).
    virtual void charger() = 0;
    virtual void enregistrer() = 0;
    // Opens the product picker once the form is read; the chosen product is taken.
    void ouvrirChoixProduit();
    // The product of `produitId` becomes the chosen one and its purchase price goes in the price
    // field; an id not among the products read changes nothing.
    void choisirProduit(qint64 produitId);

    bool chargement() const { return m_chargement; }
    std::optional<qint64> produitChoisi() const { return m_produitId; }
    // The supplier the choice holds; none while it is empty.
    std::optional<qint64> fournisseurChoisi() const;
    SelectField* fournisseur() const { return m_fournisseur; }
    ZelvanButton* boutonProduit() const { return m_produit; }
    TextField* champQuantite() const { return m_quantite; }
    TextField* champPrix() const { return m_prix; }
    ZelvanButton* boutonAjouter() const { return m_ajouter; }
    QWidget* zoneLignes() const { return m_zoneLignes; }
    ChampMultiligne* champObservations() const { return m_observations; }

protected:
    // Lays the frame out up to the supplier choice, in the form's layout `m_champs`; the pieces
    // are named after `prefixe`, the picker offers the products of `filtre`.
    FormulaireDocumentAchatPage(ServicesPagesDocumentsAchat services, const QString& nomPage,
                                const QString& prefixe, FiltreProduit filtre, QWidget* parent);

    // The entry of a line in `ou`: the product button, then one row of the quantity, the price
    // and `autresChamps`.
    void ajouterSaisieProduit(QVBoxLayout* ou, const QList<QWidget*>& autresChamps);
    // The button that adds the entry, in `ou`; it runs `ajouter`.
    void ajouterBoutonAjout(QVBoxLayout* ou, std::function<void()> ajouter);
    void ajouterZoneLignes();
    void ajouterObservations();
    // Closes the layout with `enregistrer`, puts the form under its skeleton and reads it.
    void terminerFormulaire(ZelvanButton* enregistrer);

    // What the entry of a line reads: the chosen product, the typed quantity, and the price the
    // line takes (what the price field reads when the user sees purchase prices, else the
    // product's purchase price); each none when missing or not a number.
    struct SaisieProduit {
        std::optional<Produit> produit;
        std::optional<double> quantite;
        std::optional<double> prix;
        bool complete() const { return produit && quantite && prix; }
    };
    SaisieProduit saisieProduit() const;
    // Back to an empty entry once its line is added: no product, a quantity of 1, no price.
    void viderSaisieProduit();
    // Takes the line cards out before they are drawn again.
    void viderLignes();

    // The read on the worker: the suppliers, the products and the price right, then
    // `completer` adds the form's own records; back on the page the first three are kept and
    // `appliquer` fills the form. A failure is the error state with its retry.
    template <class Lecture>
    void lire(std::function<void(Lecture&, const ServicesPagesDocumentsAchat&)> completer,
              std::function<void(const Lecture&)> appliquer) {
        m_chargement = true;
        m_erreur.reset();
        majEtat();
        // A copy of the references: the read may outlive the page.
        const ServicesPagesDocumentsAchat s = m_services;
        BackgroundTask::lancer<Lecture>(
            this,
            [s, completer = std::move(completer)] {
                Lecture lecture;
                lecture.lireBase(s.fournisseurs, s.produits, s.autorisations);
                completer(lecture, s);
                return lecture;
            },
            [this, appliquer = std::move(appliquer)](const Lecture& lecture) {
                reprendre(lecture);
                appliquer(lecture);
            },
            [this](std::exception_ptr echec) { echouer(echec); });
    }

    // The state every form shows alike: its skeleton, the product button's label (with
    // "Produit : " before the name when `produitAvecTitre`) and the save button, given back
    // once no save runs. Returns whether a save runs.
    bool suivreEtat(bool produitAvecTitre);
    bool enregistrementEnCours() const;
    // The scaffold's title, the supplier's label and the add button's text in the language.
    void retraduireCadre(const QString& titre, const QString& ajout);

    virtual void majEtat() = 0;

    ServicesPagesDocumentsAchat m_services;
    bool m_prixVisibles = false;
    QList<Fournisseur> m_fournisseurs;
    QList<Produit> m_produits;
    std::optional<qint64> m_produitId;
    bool m_chargement = true;
    std::optional<QString> m_erreur;

    QVBoxLayout* m_champs = nullptr;
    SelectField* m_fournisseur = nullptr;
    ZelvanButton* m_produit = nullptr;
    TextField* m_quantite = nullptr;
    TextField* m_prix = nullptr;
    ZelvanButton* m_ajouter = nullptr;
    QVBoxLayout* m_layoutLignes = nullptr;
    ChampMultiligne* m_observations = nullptr;
    ZelvanButton* m_enregistrer = nullptr;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;

private:
    void reprendre(const LectureFormulaireAchat& lecture);
    void echouer(std::exception_ptr echec);

    QString m_prefixe;
    FiltreProduit m_filtre;
    ZelvanModuleScaffold* m_cadre = nullptr;
    QWidget* m_formulaire = nullptr;
    SqueletteDetail* m_squelette = nullptr;
    QWidget* m_zoneLignes = nullptr;
};

} // namespace zelvan
