#pragma once

#include "BXPrinter.h"
#include "PrintQueues.h"
#include "TempHome.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

// A printing system for tests: queues by name with what each offers, and every submitted document
// kept as bytes with its job options.
namespace orv::test {

struct PrintedJob {
    AnsiString queue;
    AnsiString title;
    std::string pdf; // the document's bytes (a PDF unless submitted as a file of another format)
    fax::TJobOptions options;
    AnsiString format = "application/pdf";
};

struct FakePrintingState {
    std::map<AnsiString, fax::TPrintQueueInfo> queues;
    // What a queue offers; a queue without an entry cannot tell.
    std::map<AnsiString, fax::TPrinterCaps> caps;
    AnsiString defaultQueue;
    std::vector<PrintedJob> jobs;
    std::optional<AnsiString> lookupFailure; // the system's text when it cannot be asked
    std::optional<AnsiString> serviceDown;   // the system's text when no print service answers
    std::optional<AnsiString> refusal;       // the system's text when it refuses a job
};

class FakePrintQueues final : public fax::IPrintQueues {
public:
    explicit FakePrintQueues(std::shared_ptr<FakePrintingState> state) : m_state(std::move(state)) {}

    std::optional<fax::TPrintQueueInfo> find(const AnsiString& name) override
    {
        if (m_state->serviceDown)
            return std::nullopt;
        if (m_state->lookupFailure)
            throw EOrvanto(*m_state->lookupFailure);
        const auto it = m_state->queues.find(name);
        if (it == m_state->queues.end())
            return std::nullopt;
        return it->second;
    }

    AnsiString defaultQueue() override { return m_state->defaultQueue; }

    std::vector<AnsiString> answeredQueueNames() override
    {
        if (m_state->serviceDown)
            throw fax::EPrintServiceDown("Il servizio di stampa non risponde: " + *m_state->serviceDown);
        if (m_state->lookupFailure)
            throw EOrvanto(*m_state->lookupFailure);
        std::vector<AnsiString> names;
        for (const auto& entry : m_state->queues)
            names.push_back(entry.first);
        return names;
    }

    std::optional<fax::TPrinterCaps> capabilities(const AnsiString& name) override
    {
        if (m_state->serviceDown)
            return std::nullopt;
        if (m_state->lookupFailure)
            throw EOrvanto(*m_state->lookupFailure);
        if (m_state->queues.count(name) == 0)
            return std::nullopt;
        const auto it = m_state->caps.find(name);
        if (it == m_state->caps.end())
            return std::nullopt;
        return it->second;
    }

    void submit(const fax::TPrintQueueInfo& queue, const std::filesystem::path& pdf, const AnsiString& title,
                const fax::TJobOptions& options) override
    {
        if (m_state->refusal)
            throw EOrvanto(*m_state->refusal);
        m_state->jobs.push_back({queue.Name, title, readFile(pdf), options});
    }

    void submitFile(const fax::TPrintQueueInfo& queue, const std::filesystem::path& file, const AnsiString& title,
                    const AnsiString& format) override
    {
        if (m_state->refusal)
            throw EOrvanto(*m_state->refusal);
        m_state->jobs.push_back({queue.Name, title, readFile(file), {}, format});
    }

private:
    std::shared_ptr<FakePrintingState> m_state;
};

// Installs the fake for one test, with one default queue "Ufficio" on A4, and puts the previous
// printing system back afterwards. The process's current printer starts and ends unchosen.
class ScopedFakePrinting {
public:
    ScopedFakePrinting() : state(std::make_shared<FakePrintingState>())
    {
        addQueue("Ufficio", fax::a4Paper());
        state->defaultQueue = "Ufficio";
        m_previous = fax::setPrintQueues(std::make_unique<FakePrintQueues>(state));
        fax::SelectCurrentPrinter("");
    }
    ~ScopedFakePrinting()
    {
        fax::SelectCurrentPrinter("");
        fax::setPrintQueues(std::move(m_previous));
    }
    ScopedFakePrinting(const ScopedFakePrinting&) = delete;
    ScopedFakePrinting& operator=(const ScopedFakePrinting&) = delete;

    void addQueue(const AnsiString& name, const fax::TPaperLayout& paper)
    {
        state->queues[name] = fax::TPrintQueueInfo{name, "Generic PDF", "ipp://localhost/printers/" + name, paper};
    }

    // A queue that offers `caps`; its default paper is the sheet of caps.DefaultPaper when it lists
    // it, else A4.
    void addQueue(const AnsiString& name, const fax::TPrinterCaps& caps)
    {
        fax::TPaperLayout paper = fax::a4Paper();
        for (const auto& choice : caps.Papers)
            if (choice.Name == caps.DefaultPaper)
                paper = choice.Paper;
        addQueue(name, paper);
        state->caps[name] = caps;
    }

    std::shared_ptr<FakePrintingState> state;

private:
    std::unique_ptr<fax::IPrintQueues> m_previous;
};

} // namespace orv::test
