/*
 * Holds the Italian help texts as numbered paragraphs and assembles the topics from them. A topic
 * is a list of numbers from ParagraphNumbers; Paragraphs turns each number into its text through
 * Paragraph, and Text joins the results into one string. The wording is fixed, apart from
 * paragraph 19, which takes in a value from VelmoraSettings. The functions here keep nothing
 * between calls and can be called in any order. Wording and topics are linked by the numbers
 * alone, so renumbering a paragraph means changing FixedParagraph and ParagraphNumbers together.
 */
#include "HelpTopics.h"

#include "VelmoraSettings.h"

namespace {

// Builds paragraph 19 at each call, since the initial password comes from a function and cannot be
// part of one literal. The first piece ends with an opening quotation mark and the last begins
// with the closing one, so a password abc would read "abc" senza le virgolette. Both marks must
// stay directly against the value, because a space between them would look like part of the
// password.
QString PasswordParagraph()
{
    return QStringLiteral(
               u"L'accesso al software è protetto da una password aggiornabile dall'utente che può "
               u"essere cambiata tutte le volte che si desidera. Al primo accesso digitare la "
               u"password \"") +
           VelmoraSettings::InitialPassword() + QStringLiteral(u"\" senza le virgolette.");
}

// Maps a number to its wording. The compiler merges the adjacent pieces of a case into one literal
// and adds nothing at the joins, so a piece that is followed by another has to bring its own
// space. There is no case 19, because PasswordParagraph puts that text together.
QString FixedParagraph(int number)
{
    switch (number) {
    case 1:
        return QStringLiteral(
            u"Velmora è un software facile e intuitivo progettato per gestire la prenotazione dei posti a "
            u"sedere in eventi quali convegni, conferenze, congressi, presentazioni commerciali e meeting "
            u"di ogni genere, ma anche gite o altri viaggi organizzati in pullman in cui è necessario "
            u"sistemare i passeggeri sui mezzi. Il programma è composto da tre app interagenti che "
            u"consentono di configurare la numerazione dei posti presenti nella struttura o luogo in cui "
            u"si svolgono gli eventi, di creare i file di archivio relativi agli stessi eventi e, infine, "
            u"di assegnare i posti a sedere man mano che arrivano le prenotazioni importando, se si "
            u"desidera, l'elenco dei posti dalla lista configurata precedentemente.");
    // Opens the ConfigurazionePosti topic, so the wording has to make sense with nothing before it
    // as well as after paragraph 1 in Panoramica.
    case 2:
        return QStringLiteral(
            u"L'applicazione Configurazione posti mette a disposizione un ambiente di lavoro nel quale è "
            u"possibile elencare tutti i posti a sedere presenti nel luogo, sia all'aperto che al chiuso, "
            u"in cui si svolgono gli eventi organizzati dalla propria azienda, associazione o ente, ad "
            u"esempio convegni culturali, presentazioni di prodotti commerciali, conferenze di carattere "
            u"politico, seminari e così via. Tale elenco potrà essere importato all'interno dell'ambiente "
            u"predisposto per l'assegnazione dei posti nei singoli eventi da noi creati.");
    case 3:
        return QStringLiteral(
            u"Se si adopera la tradizionale numerazione consecutiva dei posti a sedere, è possibile creare "
            u"l'elenco degli stessi posti in pochi secondi premendo il pulsante Numera da 1. Così facendo, "
            u"si apre una finestra in cui bisogna indicare il numero totale dei posti di cui disponiamo e "
            u"premere Applica e chiudi. A questo punto, apparirà automaticamente l'elenco completo dei "
            u"posti numerati a partire da 1 e si dovrà soltanto premere il pulsante Salva e chiudi per "
            u"completare l'operazione.");
    case 4:
        return QStringLiteral(
            u"Se si desidera, si può contrassegnare ciascun posto a sedere con un nome anziché un numero. "
            u"A tal fine, basta premere il pulsante Aggiungi posto, indicare nella finestra che appare il "
            u"nome da attribuire allo stesso posto e, infine, premere Applica e chiudi.");
    case 5:
        return QStringLiteral(
            u"Il pulsante Modifica posto consente di cambiare il nome attribuito a un posto a sedere già "
            u"in elenco o di aggiungere una noticina. E' sufficiente selezionare con un clic il posto "
            u"all'interno della lista, premere il suddetto pulsante, modificare il vecchio nome che appare "
            u"nel campo di testo o aggiungere qualche parola esplicativa e, infine, premere Applica e "
            u"chiudi.");
    // Read in two settings: after paragraph 5, about editing the preconfigured list, and after
    // paragraph 13, about filling an event's list. The wording therefore has to suit both, and a
    // change made here shows up in three topics.
    case 6:
        return QStringLiteral(
            u"Per eliminare un posto dall'elenco, basta selezionarlo con un clic e premere il pulsante "
            u"Elimina posto. E' anche possibile cancellare l'intero elenco dei posti a sedere utilizzando "
            u"il pulsante Cancella lista. Un apposito messaggio ci chiederà di confermare l'operazione di "
            u"cancellazione avvertendoci che i dati eliminati non potranno essere recuperati.");
    case 7:
        return QStringLiteral(
            u"L'intero elenco dei posti può essere stampato su fogli A4 premendo il pulsante Stampa "
            u"elenco. Inoltre, possiamo sapere in qualsiasi momento il numero totale dei posti a sedere "
            u"presenti nella lista servendoci del pulsante Conta posti. Dopo aver elencato tutti i posti "
            u"disponibili, possiamo salvare i dati e chiudere la finestra di lavoro facendo clic su Salva "
            u"e chiudi.");
    case 8:
        return QStringLiteral(
            u"L'applicazione Creazione evento permette di generare un file di archivio riferito a un nuovo "
            u"evento nel quale bisognerà gestire la prenotazione dei posti a sedere. Per creare un nuovo "
            u"evento basta indicarne il nome per esteso nell'apposito campo di testo e confermare "
            u"l'operazione servendosi del pulsante in calce.");
    case 9:
        return QStringLiteral(
            u"Quando si crea un nuovo evento si genera un file di archivio nella cartella del programma "
            u"caratterizzato dall'estensione EVE. Per individuare l'evento creato senza possibilità di "
            u"errore, è buona norma assegnargli un nome il più possibile completo utilizzando parole "
            u"chiave che indichino, ad esempio, il nome dell'organizzatore, il luogo o il giorno in cui si "
            u"svolgerà, e così via.");
    // The button captions are typed out in the texts and nothing here ties them to the interface,
    // so renaming a button means searching these paragraphs too.
    case 10:
        return QStringLiteral(
            u"Una volta indicato il nome dell'evento nell'apposita casella di testo, l'utente dovrà "
            u"confermare l'operazione premendo il pulsante Applica e chiudi. A questo punto, si tornerà "
            u"nella finestra di partenza del programma dove si potrà fare clic sulla scritta Assegna posti "
            u"per visualizzare un elenco di selezione contenente tutti gli eventi creati. Fatto ciò, "
            u"basterà fare clic sul nome dell'evento in elenco per il quel si intende assegnare i posti a "
            u"sedere e, infine, premere il pulsante Apri evento.");
    case 11:
        return QStringLiteral(
            u"Il pulsante Elimina evento consente di eliminare l'evento selezionato nella lista. Questa "
            u"funzione va utilizzata con molta cautela dal momento che un file di archivio eliminato non "
            u"può essere recuperato.");
    // Repeats the way to Apri evento from paragraph 10, which a reader of the AssegnazionePosti
    // topic alone does not get, as that topic begins here.
    case 12:
        return QStringLiteral(
            u"L'applicazione Assegnazione posti a sedere è accessibile tramite il pulsante Apri evento, "
            u"che va premuto dopo aver selezionato l'evento di interesse nell'elenco di selezione "
            u"contenente tutti gli eventi creati. All'apertura della schermata di lavoro, viene "
            u"visualizzata una lista vuota in cui bisogna inserire i singoli posti a sedere disponibili "
            u"per l'evento selezionato per poi assegnarli alle persone che effettuano le prenotazioni.");
    case 13:
        return QStringLiteral(
            u"L'elenco dei posti può essere alimentato importando la lista configurata precedentemente "
            u"oppure aggiungendo i posti sul momento uno a uno. Per popolare l'elenco con la lista dei "
            u"posti preconfigurata, bisogna semplicemente premere il pulsante Importa posti. Se invece si "
            u"vuole aggiungere i posti sul momento, occorre fare clic su Aggiungi posto, indicare il nome "
            u"o numero da attribuire al posto e, infine, premere Applica e chiudi.");
    case 14:
        return QStringLiteral(
            u"E' possibile prenotare un posto o disdire una prenotazione effettuata in precedenza. Per "
            u"prenotare, bisogna selezionare il posto a sedere di interesse, premere il pulsante "
            u"Prenota/Disdici, compilare i campi di testo relativi al numero o nome del posto, alla "
            u"persona assegnataria e, eventualmente, al suo recapito telefonico e, infine, fare clic su "
            u"Applica e chiudi. Per disdire una prenotazione, bisogna ugualmente selezionare il posto a "
            u"sedere di interesse, premere il pulsante Prenota/Disdici, vuotare il campo riservato alla "
            u"persona assegnataria e, infine, fare clic su Applica e chiudi.");
    case 15:
        return QStringLiteral(
            u"Quando un posto viene assegnato a una persona, il nome di quest'ultima appare nell'elenco "
            u"dei posti a sedere unitamente al suo recapito telefonico. Si capisce, quindi, che per "
            u"individuare i posti ancora liberi è sufficiente scorrere la lista e fare attenzione a "
            u"ciascun posto non affiancato, appunto, dal nome della persona assegnataria. Se si desidera "
            u"visualizzare il riepilogo dei posti totali, di quelli già prenotati e di quelli ancora "
            u"liberi, basta premere il pulsante Riepiloga posti.");
    case 16:
        return QStringLiteral(
            u"Se si vuole rintracciare velocemente una persona assegnataria di un posto nell'elenco, ad "
            u"esempio perché la stessa vuole disdire la prenotazione, basta indicare il suo nome nel campo "
            u"di testo a destra dell'icona della lente di ingrandimento e premere il pulsante Cerca in "
            u"elenco. Se in fase di assegnazione del posto si è provveduto a indicare anche il recapito "
            u"telefonico, è possibile utilizzare quest'ultimo dato come filtro di ricerca.");
    case 17:
        return QStringLiteral(
            u"Il pulsante Stampa elenco ci permette di ottenere su carta l'elenco completo dei posti a "
            u"sedere, sia assegnati che non, comprensivo dei nomi delle persone che hanno prenotato.");
    // From this number on the paragraphs appear in Panoramica only.
    case 18:
        return QStringLiteral(
            u"Il software può essere utilizzato anche in una rete locale se si ha necessità di condividere "
            u"gli archivi fra più postazioni di lavoro.");
    case 20:
        return QStringLiteral(
            u"Velmora può essere utilizzato anche su chiavetta USB. A tal fine, basta copiare la cartella "
            u"del programma su pen-drive e fare doppio clic sull'icona dell'applicazione per eseguirla. La "
            u"copia della cartella su dispositivo esterno è anche il metodo più veloce per effettuare il "
            u"backup di tutti gli archivi.");
    case 21:
        return QStringLiteral(
            u"Velmora è quindi lo strumento ideale per tutte le aziende, associazioni o enti che "
            u"programmano spesso eventi con posti riservati e vogliono monitorare costantemente le "
            u"prenotazioni dei partecipanti e garantire la sistemazione più consona a ogni singola "
            u"persona. L'utente rimarrà piacevolmente sorpreso nel constatare come il software richieda "
            u"tempi di apprendimento praticamente nulli.");
    // Reached by 19 as well as by numbers outside 1 to 21. The result is a null QString, for which
    // isEmpty() is true.
    default:
        return {};
    }
}

} // namespace

namespace HelpTopics {

// Two Windows line ends: the first finishes the paragraph's line, the second makes the empty one.
// Code that splits a joined text again has to look for these four characters, not for a pair of
// bare line feeds.
QString Separator()
{
    return QStringLiteral("\r\n\r\n");
}

QString Paragraph(int number)
{
    // 19 has to be caught before FixedParagraph is asked, as its switch would answer with an empty
    // string.
    if (number == 19)
        return PasswordParagraph();
    return FixedParagraph(number);
}

// Panoramica contains the other three topics whole: 1 as the introduction, then 2 to 7, 8 to 11,
// the run 12, 13, 6, 14 to 17, and 18 to 21 as the close. That makes 22 entries from 21
// paragraphs, with 6 in twice, so a list must not be sorted or stripped of repeats. A paragraph
// added to a working area has to be entered in both lists to keep this match.
QList<int> ParagraphNumbers(HelpTopic topic)
{
    switch (topic) {
    case HelpTopic::Panoramica:
        return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 6, 14, 15, 16, 17, 18, 19, 20, 21};
    case HelpTopic::ConfigurazionePosti:
        return {2, 3, 4, 5, 6, 7};
    case HelpTopic::CreazioneEvento:
        return {8, 9, 10, 11};
    case HelpTopic::AssegnazionePosti:
        return {12, 13, 6, 14, 15, 16, 17};
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when HelpTopic grows. A value without a case gets an empty list, which makes Paragraphs
    // and Text empty too.
    return {};
}

// The full stop is part of each title, so a caller that adds its own punctuation ends up with two
// marks.
QString Title(HelpTopic topic)
{
    switch (topic) {
    case HelpTopic::Panoramica:
        return QStringLiteral("Uno sguardo a Velmora.");
    case HelpTopic::ConfigurazionePosti:
        return QStringLiteral("Applicazione Configurazione posti.");
    case HelpTopic::CreazioneEvento:
        return QStringLiteral("Applicazione Creazione evento.");
    case HelpTopic::AssegnazionePosti:
        return QStringLiteral("Applicazione Assegnazione posti a sedere.");
    }
    return {};
}

// Keeps the order and the repeats of ParagraphNumbers, one string per number. A number without
// wording is not skipped: it would add an empty string, and Text would then have two separators in
// a row.
QStringList Paragraphs(HelpTopic topic)
{
    QStringList paragraphs;
    for (int number : ParagraphNumbers(topic))
        paragraphs.append(Paragraph(number));
    return paragraphs;
}

QString Text(HelpTopic topic)
{
    // Separators go only between neighbours: the four paragraphs of CreazioneEvento get three, and
    // an empty list gives an empty string.
    return Paragraphs(topic).join(Separator());
}

// Written out by hand in the order of the enum's declaration. A new topic is not picked up by
// itself: it needs an entry here, plus its cases in ParagraphNumbers and Title.
QList<HelpTopic> All()
{
    return {HelpTopic::Panoramica, HelpTopic::ConfigurazionePosti, HelpTopic::CreazioneEvento,
            HelpTopic::AssegnazionePosti};
}

} // namespace HelpTopics
