#pragma once

#include <QDialog>
#include <QIcon>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace zelvan {

class ZelvanButton;

// A modal question with a multi-line text field limited to a number of characters and its
// counter ("12/250"), a cancel and a confirm button. It closes only through its buttons:
// neither Escape nor the window's close box answer for the user.
class CountedTextDialog : public QDialog {
    Q_OBJECT
public:
    explicit CountedTextDialog(QWidget* parent = nullptr);

    void setIcone(const QIcon& icone);
    void setTitre(const QString& titre);
    // A paragraph above the field, in bold when asked; plain text.
    QLabel* ajouterTexte(const QString& texte, bool gras = false);
    void setLibelleChamp(const QString& libelle);
    void setIndication(const QString& indication);
    void setLongueurMax(int caracteres);
    int longueurMax() const { return m_max; }
    void setLignes(int lignes);
    void setBoutons(const QString& annuler, const QString& confirmer);
    // The confirm button in the error colour (a destructive answer).
    void setConfirmationDestructive(bool destructive);

    QString texte() const;
    // The text with its surrounding spaces removed.
    QString texteNettoye() const { return texte().trimmed(); }
    QPlainTextEdit* champ() const { return m_champ; }
    QLabel* compteur() const { return m_compteur; }
    ZelvanButton* boutonConfirmer() const { return m_confirmer; }
    ZelvanButton* boutonAnnuler() const { return m_annuler; }

    // Opens the dialog without blocking; `reponse` gets true and the trimmed text on
    // confirmation, false on cancel. The dialog deletes itself once answered.
    void demander(std::function<void(bool confirme, const QString& texte)> reponse);

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void limiter();
    void majCompteur();

    QLabel* m_icone;
    QLabel* m_titre;
    QVBoxLayout* m_textes;
    QLabel* m_libelle;
    QPlainTextEdit* m_champ;
    QLabel* m_compteur;
    ZelvanButton* m_annuler;
    ZelvanButton* m_confirmer;
    QString m_accepte;
    int m_max = 250;
    int m_lignes = 3;
    bool m_fermetureParBouton = false;
};

} // namespace zelvan
