/*
 * Feeds SilentInteractionHandler hand-made interaction requests and checks which continuation it
 * selects and which refusal it records. Question implements XInteractionRequest around one request
 * value and builds one continuation for each offered name. Selecting a continuation writes its
 * name into the question's chosen field, and the filter-options continuation also keeps options in
 * the question. requestOf turns a kind name into a request. answers gives one question to a new
 * handler for loading or storing, and namedReasonOutranksGeneralError gives three questions to one
 * handler.
 */
#include "TestOffice.h"
#include "uno/OfficeInstance.h"
#include "uno/SilentInteractionHandler.h"

#include <QTest>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/document/BrokenPackageRequest.hpp>
#include <com/sun/star/document/FilterOptionsRequest.hpp>
#include <com/sun/star/document/LockFileCorruptRequest.hpp>
#include <com/sun/star/document/LockedDocumentRequest.hpp>
#include <com/sun/star/document/NoSuchFilterRequest.hpp>
#include <com/sun/star/document/XInteractionFilterOptions.hpp>
#include <com/sun/star/task/DocumentPasswordRequest2.hpp>
#include <com/sun/star/task/ErrorCodeRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionApprove.hpp>
#include <com/sun/star/task/XInteractionDisapprove.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/ucb/InteractiveIOException.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

using namespace css;
using namespace slabwright;

namespace {

// A question as the office would ask it, with the answers it offers; remembers the answer given.
class Question : public cppu::WeakImplHelper1<task::XInteractionRequest>
{
public:
    // The offered names, in order, decide which continuation types getContinuations returns.
    Question(uno::Any request, const QStringList& offered);
    uno::Any SAL_CALL getRequest() override { return m_request; }
    uno::Sequence<uno::Reference<task::XInteractionContinuation>> SAL_CALL getContinuations() override
    {
        return m_offered;
    }
    // Stays empty until some continuation's select runs; each test compares it with the name it
    // expects.
    QString chosen;
    // Filled by OptionsAnswer::setFilterOptions and returned again by getFilterOptions.
    uno::Sequence<beans::PropertyValue> options;

private:
    uno::Any m_request;
    uno::Sequence<uno::Reference<task::XInteractionContinuation>> m_offered;
};

// A continuation of interface Kind that, when selected, writes its name into the question. It
// keeps a plain reference to the question, which owns it through m_offered, so it never outlives
// that question.
template <class Kind> class Answer : public cppu::WeakImplHelper1<Kind>
{
public:
    Answer(Question& question, QString name) : m_question(question), m_name(std::move(name)) {}
    void SAL_CALL select() override { m_question.chosen = m_name; }

protected:
    Question& m_question;
    QString m_name;
};

// Keeps its options in the question rather than in itself. getFilterOptions returns what was last
// set, and an empty sequence before any set.
class OptionsAnswer : public Answer<document::XInteractionFilterOptions>
{
public:
    using Answer::Answer;
    void SAL_CALL setFilterOptions(const uno::Sequence<beans::PropertyValue>& options) override
    {
        m_question.options = options;
    }
    uno::Sequence<beans::PropertyValue> SAL_CALL getFilterOptions() override { return m_question.options; }
};

// Every name other than abort, approve and disapprove becomes an OptionsAnswer, so the data row's
// options and any unknown name offer filter options.
Question::Question(uno::Any request, const QStringList& offered) : m_request(std::move(request))
{
    m_offered.realloc(offered.size());
    for (int i = 0; i < offered.size(); ++i) {
        const QString& name = offered[i];
        uno::Reference<task::XInteractionContinuation> answer;
        if (name == "abort")
            answer = new Answer<task::XInteractionAbort>(*this, name);
        else if (name == "approve")
            answer = new Answer<task::XInteractionApprove>(*this, name);
        else if (name == "disapprove")
            answer = new Answer<task::XInteractionDisapprove>(*this, name);
        else
            answer = new OptionsAnswer(*this, name);
        m_offered.getArray()[i] = answer;
    }
}

// Builds a named property value; the name goes through createFromAscii, so it must be plain ASCII.
beans::PropertyValue property(const char* name, const uno::Any& value)
{
    beans::PropertyValue result;
    result.Name = rtl::OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

// Kinds not listed fall through to a plain uno::Exception, which is what the rows of kind other
// rely on.
uno::Any requestOf(const QString& kind)
{
    if (kind == "password") {
        task::DocumentPasswordRequest2 request;
        // The password request names a document URL.
        request.Name = "file:///d/secret.ods";
        return uno::Any(request);
    }
    if (kind == "unknown format")
        return uno::Any(document::NoSuchFilterRequest());
    if (kind == "damaged")
        return uno::Any(document::BrokenPackageRequest());
    if (kind == "import options") {
        document::FilterOptionsRequest request;
        // The request carries exactly one property, FilterName, which answers expects to find
        // again in the options set on the question.
        request.rProperties.realloc(1);
        request.rProperties.getArray()[0] =
            property("FilterName", uno::Any(rtl::OUString("Text - txt - csv (StarCalc)")));
        return uno::Any(request);
    }
    if (kind == "held by another user")
        return uno::Any(document::LockedDocumentRequest());
    if (kind == "broken lock")
        return uno::Any(document::LockFileCorruptRequest());
    if (kind == "warning") {
        task::ErrorCodeRequest request;
        // This code has its top bit set and the error row's code does not; the data rows expect
        // approve for this one and abort for the other.
        request.ErrCode = sal_Int32(0x80000000u | 0x1234u);
        return uno::Any(request);
    }
    if (kind == "error") {
        task::ErrorCodeRequest request;
        request.ErrCode = 0x0c10;
        return uno::Any(request);
    }
    if (kind == "write error") {
        ucb::InteractiveIOException request;
        request.Message = "no space left";
        return uno::Any(request);
    }
    // Something no one told the handler about, such as leave to run a document's macros.
    return uno::Any(uno::Exception("run macros?", {}));
}

} // namespace

// Every question the office may ask gets an answer that shows nothing and risks nothing.
class TestSilentInteractionHandler : public QObject
{
    Q_OBJECT

private slots:
    // Fails the whole run at once if localComponentContext gives no context.
    void initTestCase() { QVERIFY(localComponentContext().is()); }

    // storing picks Purpose::Store over Load, offered names the continuations, chosen is the
    // expected selected name, and refusal the expected Refusal as an int.
    void answers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("storing");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("refusal");
        using R = SilentInteractionHandler::Refusal;
        // The three plain continuations that most rows offer.
        const QStringList all{"approve", "disapprove", "abort"};
        QTest::newRow("password") << "password" << false << all << "abort" << int(R::Password);
        QTest::newRow("unknown format") << "unknown format" << false << all << "abort" << int(R::Format);
        // With no abort offered, the handler refuses the repair through disapprove and records
        // Damaged.
        QTest::newRow("damaged, no repair")
            << "damaged" << false << QStringList{"approve", "disapprove"} << "disapprove" << int(R::Damaged);
        QTest::newRow("import options kept")
            << "import options" << false << QStringList{"abort", "options"} << "options" << int(R::None);
        QTest::newRow("held by another user: read")
            << "held by another user" << false << all << "approve" << int(R::None);
        QTest::newRow("broken lock: read") << "broken lock" << false << all << "approve" << int(R::None);
        // The same lock question gets abort while storing, where it gets approve while loading,
        // and in both cases no refusal.
        QTest::newRow("piece held by another user: give up")
            << "held by another user" << true << all << "abort" << int(R::None);
        QTest::newRow("warning: go on") << "warning" << false << all << "approve" << int(R::None);
        QTest::newRow("error: stop") << "error" << true << all << "abort" << int(R::Other);
        // When OK is the only answer an error offers, the handler takes it and still records
        // Other.
        QTest::newRow("error offering only OK")
            << "error" << true << QStringList{"approve"} << "approve" << int(R::Other);
        QTest::newRow("write error: give up") << "write error" << true << all << "abort" << int(R::Other);
        QTest::newRow("anything else: no") << "other" << false << all << "abort" << int(R::None);
        // Without abort, a question the handler does not know is answered with disapprove.
        QTest::newRow("anything else without cancel: no")
            << "other" << false << QStringList{"approve", "disapprove"} << "disapprove" << int(R::None);
    }
    void answers()
    {
        QFETCH(QString, kind);
        QFETCH(bool, storing);
        QFETCH(QStringList, offered);
        QFETCH(QString, chosen);
        QFETCH(int, refusal);
        // A new handler for each row, so its refusal and question count start from nothing;
        // rtl::Reference holds the reference count.
        const rtl::Reference<SilentInteractionHandler> handler(new SilentInteractionHandler(
            storing ? SilentInteractionHandler::Purpose::Store : SilentInteractionHandler::Purpose::Load));
        const rtl::Reference<Question> question(new Question(requestOf(kind), offered));
        handler->handle(question.get());
        QCOMPARE(question->chosen, chosen);
        QCOMPARE(int(handler->refusal()), refusal);
        // Each row asks one question, so the handler must count exactly one.
        QCOMPARE(handler->questions(), 1);
        // The options answer must have kept the request's own single FilterName property.
        if (kind == "import options") {
            QCOMPARE(question->options.getLength(), 1);
            QCOMPARE(toQString(question->options[0].Name), QString("FilterName"));
        }
    }

    // A password asked for after a general error names the reason all the same.
    void namedReasonOutranksGeneralError()
    {
        // One handler gets an error, a password question and another error, each offering only
        // abort.
        const rtl::Reference<SilentInteractionHandler> handler(
            new SilentInteractionHandler(SilentInteractionHandler::Purpose::Load));
        for (const char* kind : {"error", "password", "error"}) {
            const rtl::Reference<Question> question(new Question(requestOf(kind), {"abort"}));
            handler->handle(question.get());
        }
        // The password refusal stays in place over the general error given before and after it,
        // and all three questions are counted.
        QCOMPARE(handler->refusal(), SilentInteractionHandler::Refusal::Password);
        QCOMPARE(handler->questions(), 3);
    }
};

QTEST_GUILESS_MAIN(TestSilentInteractionHandler)
#include "TestSilentInteractionHandler.moc"
