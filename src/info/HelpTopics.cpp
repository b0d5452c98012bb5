/*
 * Composes the help texts from a numbered stock of Italian paragraphs. A topic maps to a list of
 * numbers, each number becomes a paragraph, and Text joins them into the single string that
 * ShowHelp puts in the window below the topic's Title. Topics share paragraphs, so an edit to one
 * text can change several topics. No state is kept: results are built again on each call, and
 * apart from the password, which comes from the settings, everything is fixed here.
 */
#include "HelpTopics.h"

#include "VelmoraSettings.h"

namespace {

// Kept apart from the fixed texts because the password is inserted at run time from
// VelmoraSettings, so the help follows a change made there. The closing words tell the reader to
// leave out the quotation marks, so the escaped quotes around the password and that remark belong
// together.
QString PasswordParagraph()
{
    return QStringLiteral(u"L'accesso al software è protetto da una password aggiornabile dall'utente che può "
                          u"essere cambiata tutte le volte che si desidera. Al primo accesso digitare la "
                          u"password \"") +
           VelmoraSettings::InitialPassword() + QStringLiteral(u"\" senza le virgolette.");
}

// Returns the paragraphs that need no run-time value. The adjacent literals are joined with
// nothing between them, so each piece that ends inside a sentence must keep its trailing space or
// two words run together. Button names in the texts are plain words with no tie to the buttons, so
// a renamed caption has to be changed here by hand.
QString FixedParagraph(int number)
{
    switch (number) {
    // Used by Panoramica alone, like 18 to 21; the other topics start directly with their own
    // application.
    case 1:
        return QStringLiteral(
        u"Velmora è un software facile e intuitivo progettato per gestire la prenotazione dei posti a sedere "
        u"in eventi quali convegni, conferenze, congressi, presentazioni commerciali e meeting di ogni genere, "
        u"ma anche gite o altri viaggi organizzati in pullman in cui è necessario sistemare i passeggeri sui "
        u"mezzi. Il programma è composto da tre app interagenti che consentono di configurare la numerazione "
        u"dei posti presenti nella struttura o luogo in cui si svolgono gli eventi, di creare i file di "
        u"archivio relativi agli stessi eventi e, infine, di assegnare i posti a sedere man mano che arrivano "
        u"le prenotazioni importando, se si desidera, l'elenco dei posti dalla lista configurata "
        u"precedentemente.");
    // Opens ConfigurazionePosti, which runs from here to 7, so it has to introduce the application
    // without relying on paragraph 1.
    case 2:
        return QStringLiteral(
        u"L'applicazione Configurazione posti mette a disposizione un ambiente di lavoro nel quale è possibile "
        u"elencare tutti i posti a sedere presenti nel luogo, sia all'aperto che al chiuso, in cui si svolgono "
        u"gli eventi organizzati dalla propria azienda, associazione o ente, ad esempio convegni culturali, "
        u"presentazioni di prodotti commerciali, conferenze di carattere politico, seminari e così via. Tale "
        u"elenco potrà essere importato all'interno dell'ambiente predisposto per l'assegnazione dei posti nei "
        u"singoli eventi da noi creati.");
    case 3:
        return QStringLiteral(
        u"Se si adopera la tradizionale numerazione consecutiva dei posti a sedere, è possibile creare "
        u"l'elenco degli stessi posti in pochi secondi premendo il pulsante Numera da 1. Così facendo, si apre "
        u"una finestra in cui bisogna indicare il numero totale dei posti di cui disponiamo e premere Applica "
        u"e chiudi. A questo punto, apparirà automaticamente l'elenco completo dei posti numerati a partire da "
        u"1 e si dovrà soltanto premere il pulsante Salva e chiudi per completare l'operazione.");
    case 4:
        return QStringLiteral(
        u"Se si desidera, si può contrassegnare ciascun posto a sedere con un nome anziché un numero. A tal "
        u"fine, basta premere il pulsante Aggiungi posto, indicare nella finestra che appare il nome da "
        u"attribuire allo stesso posto e, infine, premere Applica e chiudi.");
    case 5:
        return QStringLiteral(
        u"Il pulsante Modifica posto consente di cambiare il nome attribuito a un posto a sedere già in elenco "
        u"o di aggiungere una noticina. E' sufficiente selezionare con un clic il posto all'interno della "
        u"lista, premere il suddetto pulsante, modificare il vecchio nome che appare nel campo di testo o "
        u"aggiungere qualche parola esplicativa e, infine, premere Applica e chiudi.");
    // Shared by three topics: it follows 5 where the seat list is configured and 13 where seats
    // are assigned to an event. The wording must therefore fit both lists, and Panoramica shows it
    // twice.
    case 6:
        return QStringLiteral(
        u"Per eliminare un posto dall'elenco, basta selezionarlo con un clic e premere il pulsante Elimina "
        u"posto. E' anche possibile cancellare l'intero elenco dei posti a sedere utilizzando il pulsante "
        u"Cancella lista. Un apposito messaggio ci chiederà di confermare l'operazione di cancellazione "
        u"avvertendoci che i dati eliminati non potranno essere recuperati.");
    case 7:
        return QStringLiteral(
        u"L'intero elenco dei posti può essere stampato su fogli A4 premendo il pulsante Stampa elenco. "
        u"Inoltre, possiamo sapere in qualsiasi momento il numero totale dei posti a sedere presenti nella "
        u"lista servendoci del pulsante Conta posti. Dopo aver elencato tutti i posti disponibili, possiamo "
        u"salvare i dati e chiudere la finestra di lavoro facendo clic su Salva e chiudi.");
    // Opens CreazioneEvento, which runs from here to 11.
    case 8:
        return QStringLiteral(
        u"L'applicazione Creazione evento permette di generare un file di archivio riferito a un nuovo evento "
        u"nel quale bisognerà gestire la prenotazione dei posti a sedere. Per creare un nuovo evento basta "
        u"indicarne il nome per esteso nell'apposito campo di testo e confermare l'operazione servendosi del "
        u"pulsante in calce.");
    case 9:
        return QStringLiteral(
        u"Quando si crea un nuovo evento si genera un file di archivio nella cartella del programma "
        u"caratterizzato dall'estensione EVE. Per individuare l'evento creato senza possibilità di errore, è "
        u"buona norma assegnargli un nome il più possibile completo utilizzando parole chiave che indichino, "
        u"ad esempio, il nome dell'organizzatore, il luogo o il giorno in cui si svolgerà, e così via.");
    // Picks up after the name has been entered, so it reads properly only after 8 and 9.
    case 10:
        return QStringLiteral(
        u"Una volta indicato il nome dell'evento nell'apposita casella di testo, l'utente dovrà confermare "
        u"l'operazione premendo il pulsante Applica e chiudi. A questo punto, si tornerà nella finestra di "
        u"partenza del programma dove si potrà fare clic sulla scritta Assegna posti per visualizzare un "
        u"elenco di selezione contenente tutti gli eventi creati. Fatto ciò, basterà fare clic sul nome "
        u"dell'evento in elenco per il quel si intende assegnare i posti a sedere e, infine, premere il "
        u"pulsante Apri evento.");
    case 11:
        return QStringLiteral(
        u"Il pulsante Elimina evento consente di eliminare l'evento selezionato nella lista. Questa funzione "
        u"va utilizzata con molta cautela dal momento che un file di archivio eliminato non può essere "
        u"recuperato.");
    // Opens AssegnazionePosti. It presumes an event already created and selected, as told in 10,
    // which that topic does not include.
    case 12:
        return QStringLiteral(
        u"L'applicazione Assegnazione posti a sedere è accessibile tramite il pulsante Apri evento, che va "
        u"premuto dopo aver selezionato l'evento di interesse nell'elenco di selezione contenente tutti gli "
        u"eventi creati. All'apertura della schermata di lavoro, viene visualizzata una lista vuota in cui "
        u"bisogna inserire i singoli posti a sedere disponibili per l'evento selezionato per poi assegnarli "
        u"alle persone che effettuano le prenotazioni.");
    case 13:
        return QStringLiteral(
        u"L'elenco dei posti può essere alimentato importando la lista configurata precedentemente oppure "
        u"aggiungendo i posti sul momento uno a uno. Per popolare l'elenco con la lista dei posti "
        u"preconfigurata, bisogna semplicemente premere il pulsante Importa posti. Se invece si vuole "
        u"aggiungere i posti sul momento, occorre fare clic su Aggiungi posto, indicare il nome o numero da "
        u"attribuire al posto e, infine, premere Applica e chiudi.");
    case 14:
        return QStringLiteral(
        u"E' possibile prenotare un posto o disdire una prenotazione effettuata in precedenza. Per prenotare, "
        u"bisogna selezionare il posto a sedere di interesse, premere il pulsante Prenota/Disdici, compilare i "
        u"campi di testo relativi al numero o nome del posto, alla persona assegnataria e, eventualmente, al "
        u"suo recapito telefonico e, infine, fare clic su Applica e chiudi. Per disdire una prenotazione, "
        u"bisogna ugualmente selezionare il posto a sedere di interesse, premere il pulsante Prenota/Disdici, "
        u"vuotare il campo riservato alla persona assegnataria e, infine, fare clic su Applica e chiudi.");
    case 15:
        return QStringLiteral(
        u"Quando un posto viene assegnato a una persona, il nome di quest'ultima appare nell'elenco dei posti "
        u"a sedere unitamente al suo recapito telefonico. Si capisce, quindi, che per individuare i posti "
        u"ancora liberi è sufficiente scorrere la lista e fare attenzione a ciascun posto non affiancato, "
        u"appunto, dal nome della persona assegnataria. Se si desidera visualizzare il riepilogo dei posti "
        u"totali, di quelli già prenotati e di quelli ancora liberi, basta premere il pulsante Riepiloga "
        u"posti.");
    // Searching by telephone number relies on the number entered while booking, as described in
    // 14, so it stays behind that paragraph.
    case 16:
        return QStringLiteral(
        u"Se si vuole rintracciare velocemente una persona assegnataria di un posto nell'elenco, ad esempio "
        u"perché la stessa vuole disdire la prenotazione, basta indicare il suo nome nel campo di testo a "
        u"destra dell'icona della lente di ingrandimento e premere il pulsante Cerca in elenco. Se in fase di "
        u"assegnazione del posto si è provveduto a indicare anche il recapito telefonico, è possibile "
        u"utilizzare quest'ultimo dato come filtro di ricerca.");
    case 17:
        return QStringLiteral(
        u"Il pulsante Stampa elenco ci permette di ottenere su carta l'elenco completo dei posti a sedere, sia "
        u"assegnati che non, comprensivo dei nomi delle persone che hanno prenotato.");
    case 18:
        return QStringLiteral(
        u"Il software può essere utilizzato anche in una rete locale se si ha necessità di condividere gli "
        u"archivi fra più postazioni di lavoro.");
    case 20:
        return QStringLiteral(
        u"Velmora può essere utilizzato anche su chiavetta USB. A tal fine, basta copiare la cartella del "
        u"programma su pen-drive e fare doppio clic sull'icona dell'applicazione per eseguirla. La copia della "
        u"cartella su dispositivo esterno è anche il metodo più veloce per effettuare il backup di tutti gli "
        u"archivi.");
    // Worded as a conclusion, so it should remain the last paragraph of Panoramica.
    case 21:
        return QStringLiteral(
        u"Velmora è quindi lo strumento ideale per tutte le aziende, associazioni o enti che programmano "
        u"spesso eventi con posti riservati e vogliono monitorare costantemente le prenotazioni dei "
        u"partecipanti e garantire la sistemazione più consona a ogni singola persona. L'utente rimarrà "
        u"piacevolmente sorpreso nel constatare come il software richieda tempi di apprendimento praticamente "
        u"nulli.");
    // Number 19 would also end here if asked for directly, which is why Paragraph handles it
    // first.
    default:
        return {};
    }
}

} // namespace

namespace HelpTopics {

// Two line ends: the first closes the paragraph, the second leaves an empty line before the next
// one.
QString Separator() { return QStringLiteral("\r\n\r\n"); }

// The entry point for single paragraphs, hiding that 19 is assembled and the rest are fixed.
// Numbers outside 1 to 21 give an empty string, not an error.
QString Paragraph(int number)
{
    if (number == 19)
        return PasswordParagraph();
    return FixedParagraph(number);
}

// Sets both the choice and the order of paragraphs. A number may occur more than once and need not
// be in ascending order. A number without a text would add an empty paragraph, seen as a wider
// gap, so add the text before listing its number.
QList<int> ParagraphNumbers(HelpTopic topic)
{
    switch (topic) {
    case HelpTopic::Panoramica:
        // The 6 after 13 is deliberate repetition: deleting seats is explained once for the
        // configured list and again for an event's list. That makes 22 entries from 21 paragraphs.
        return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 6, 14, 15, 16, 17, 18, 19, 20, 21};
    case HelpTopic::ConfigurazionePosti:
        return {2, 3, 4, 5, 6, 7};
    case HelpTopic::CreazioneEvento:
        return {8, 9, 10, 11};
    case HelpTopic::AssegnazionePosti:
        return {12, 13, 6, 14, 15, 16, 17};
    }
    // Reached only by a value that is no listed topic; the help text is then empty. With no
    // default in the switch, compilers can warn when a new topic is not handled.
    return {};
}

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

// Keeps the order and the repeats of ParagraphNumbers, so Panoramica yields 22 strings.
QStringList Paragraphs(HelpTopic topic)
{
    QStringList paragraphs;
    for (int number : ParagraphNumbers(topic))
        paragraphs.append(Paragraph(number));
    return paragraphs;
}

// Separators go only between paragraphs, not after the last: CreazioneEvento has four paragraphs
// and so three separators.
QString Text(HelpTopic topic) { return Paragraphs(topic).join(Separator()); }

// Written out by hand, so a new topic must be added here as well as in ParagraphNumbers and Title;
// no compiler warning points to an omission in this list.
QList<HelpTopic> All()
{
    return {HelpTopic::Panoramica, HelpTopic::ConfigurazionePosti, HelpTopic::CreazioneEvento,
            HelpTopic::AssegnazionePosti};
}

} // namespace HelpTopics
