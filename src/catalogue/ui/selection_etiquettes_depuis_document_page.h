#pragma once

#include "catalogue/ligne_etiquette_depuis_document.h"
#include "catalogue/ui/services_pages_etiquettes.h"
#include "ui/forms/form_dialog.h"
#include "ui/page.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace zelvan {

class Card;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The three ways to give a product its first code, each offered only to who may use it.
enum class ChoixCodeEtiquette { generer, scanner, saisir };

// The bottom sheet of a line without code: what it lacks, then the offered entries.
class FeuilleCodeEtiquette : public QDialog {
    Q_OBJECT
public:
    FeuilleCodeEtiquette(const QList<ChoixCodeEtiquette>& offerts, QWidget* parent = nullptr);
    std::optional<ChoixCodeEtiquette> choix() const { return m_choix; }
    ZelvanButton* entree(ChoixCodeEtiquette choix) const;
    QList<ZelvanButton*> entrees() const { return m_entrees; }

private:
    std::optional<ChoixCodeEtiquette> m_choix;
    QList<ZelvanButton*> m_entrees;
    QList<ChoixCodeEtiquette> m_offerts;
};

// "Saisir un code": one field, "Annuler" or "Associer" with the trimmed text.
class SaisieCodeEtiquetteDialog : public FormDialog {
    Q_OBJECT
public:
    explicit SaisieCodeEtiquetteDialog(QWidget* parent = nullptr);
    void valider() override;
    const QString& code() const { return m_code; }
    TextField* champ() const { return m_champ; }

private:
    TextField* m_champ;
    QString m_code;
};

// The proposed label lines of a purchase, a receipt or a product: which get labels and how
// many (stickers, never stock), a code for a product that has none, then the configuration.
// The page stays open behind the configuration with its choices.
class SelectionEtiquettesDepuisDocumentPage : public Page {
    Q_OBJECT
public:
    // How the page asks its questions; the default ones open the real sheet and dialog.
    struct Dialogues {
        std::function<void(QWidget* page, const QList<ChoixCodeEtiquette>& offerts,
                           std::function<void(std::optional<ChoixCodeEtiquette>)> choix)>
            feuilleCode;
        std::function<void(QWidget* page, std::function<void(std::optional<QString>)> code)> saisieCode;
    };

    SelectionEtiquettesDepuisDocumentPage(ServicesPagesEtiquettes services, const QString& titre,
                                          const QString& reference,
                                          QList<LigneEtiquetteDepuisDocument> lignes,
                                          QWidget* parent = nullptr);
    void setDialogues(Dialogues dialogues);

    void selectionnerTout(bool valeur);
    void continuer();
    void associerCode(int index);
    void cocher(int index, bool valeur);

    // The quantity as the document's line shows it: whole without decimals, else two with a comma.
    static QString quantiteDocument(double quantite);
    // The entries the code sheet offers to this user, in their order.
    QList<ChoixCodeEtiquette> choixOfferts() const;

    const QList<LigneEtiquetteDepuisDocument>& lignes() const { return m_lignes; }
    bool occupe() const { return m_occupe; }
    bool ouvertureEnCours() const { return m_ouverture; }
    QCheckBox* caseLigne(int i) const;
    TextField* champQuantite(int i) const;
    ZelvanButton* boutonAssocier(int i) const;
    QLabel* noteDecimale(int i) const;
    QLabel* sousTitre(int i) const;
    ZelvanButton* boutonContinuer() const { return m_continuer; }
    ZelvanButton* boutonToutSelectionner() const { return m_tout; }
    ZelvanButton* boutonToutDeselectionner() const { return m_aucun; }

protected:
    void retranslate() override;

private:
    struct Carte {
        Card* carte = nullptr;
        QCheckBox* coche = nullptr;
        QLabel* sousTitre = nullptr;
        TextField* quantite = nullptr;
        ZelvanButton* associer = nullptr;
        QLabel* decimale = nullptr;
    };
    void construireCarte(QVBoxLayout* colonne, int index);
    void majCarte(int index);
    void majBoutons();
    void message(std::exception_ptr erreur);

    ServicesPagesEtiquettes m_services;
    QString m_titre;
    QString m_reference;
    QList<LigneEtiquetteDepuisDocument> m_lignes;
    QList<Carte> m_cartes;
    Dialogues m_dialogues;
    bool m_occupe = false;
    bool m_ouverture = false;
    ZelvanModuleScaffold* m_cadre;
    QLabel* m_labelReference;
    QLabel* m_note;
    ZelvanButton* m_tout;
    ZelvanButton* m_aucun;
    ZelvanButton* m_continuer;
};

} // namespace zelvan
