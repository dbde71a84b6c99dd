// The worker thread: jobs handed over by the window thread run there one after another, and
// each one's done message is posted back to the window thread through Qt's event queue. The
// thread starts with the first job and ends at WinTerminate, after the jobs it holds.
#include "platform/pmi.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Job {
    PFNWORKERJOB pfn;
    PVOID pArg;
    HWND hwndNotify;
    ULONG msgDone;
};

struct Worker {
    std::mutex mutex;
    std::condition_variable wake; // a job came, or the thread is to end
    std::condition_variable idle; // the jobs ran out
    std::deque<Job> jobs;
    bool busy = false; // a job is running
    bool ending = false;
    std::thread thread;
};

Worker& worker() {
    static Worker w;
    return w;
}

void Run() {
    Worker& w = worker();
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&w] { return w.ending || !w.jobs.empty(); });
        if (w.jobs.empty()) return; // ending, and nothing left
        Job job = w.jobs.front();
        w.jobs.pop_front();
        w.busy = true;
        lock.unlock();
        job.pfn(job.pArg);
        pmi::PostFromAnyThread(job.hwndNotify, job.msgDone, MPFROMP(job.pArg), MPVOID);
        lock.lock();
        w.busy = false;
        if (w.jobs.empty()) w.idle.notify_all();
    }
}

} // namespace

BOOL PmStartWorkerJob(PFNWORKERJOB pfnJob, PVOID pArg, HWND hwndNotify, ULONG msgDone) {
    if (!pfnJob || !QCoreApplication::instance()) return FALSE;
    Worker& w = worker();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.ending) return FALSE;
    if (!w.thread.joinable()) w.thread = std::thread(Run);
    w.jobs.push_back(Job{pfnJob, pArg, hwndNotify, msgDone});
    w.wake.notify_one();
    return TRUE;
}

void PmWaitForWorkerJobs() {
    Worker& w = worker();
    std::unique_lock<std::mutex> lock(w.mutex);
    w.idle.wait(lock, [&w] { return w.jobs.empty() && !w.busy; });
}

void pmi::StopWorker() {
    Worker& w = worker();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.ending = true;
        w.wake.notify_one();
    }
    if (w.thread.joinable()) w.thread.join();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.ending = false; // a later WinInitialize starts a new one
}
