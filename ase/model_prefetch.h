#pragma once
// Start-up prefetch of models: reading an ASE file (the text parse, the bulk
// of a model's load) runs on another core while the window, the OpenGL
// context and the pictures are made.
//
// TAseModelPrefetch posts one job to a background worker
// (platform/background_worker.h) that reads the requested files in order.
// While it lives, TASE_Tokenizer::LoadFromFile takes the model read
// for the same file name (waiting for it when it is not read yet) instead of
// reading the file itself: one model per request, the same model a read on
// the spot gives. A file the worker could not read, or whose reading had
// something to report, is read again on the spot, which throws or reports as
// usual; the worker itself writes nothing to the debug channel. Where the
// worker takes no job, nothing is read ahead and every load is normal. The
// destructor stops the job before its next file (what it holds is dropped);
// it does not wait.
//
// One prefetch at a time; make and destroy it on the thread that loads.
#include <memory>
#include <string>
#include <vector>

namespace moxa::platform {
class BackgroundWorker;
}

namespace moxa::ase {

class TASE_Tokenizer;

class TAseModelPrefetch {
 public:
  // The files are read by a job posted to `worker`.
  TAseModelPrefetch(platform::BackgroundWorker& worker, const std::vector<std::string>& fileNames);
  ~TAseModelPrefetch();
  TAseModelPrefetch(const TAseModelPrefetch&) = delete;
  TAseModelPrefetch& operator=(const TAseModelPrefetch&) = delete;

  // The model read for a load of `fileName`, when the living prefetch has one.
  static std::unique_ptr<TASE_Tokenizer> Take(const std::string& fileName);
  // Requests that no load (or not every load of a file named more than once)
  // took read ahead from here, for a debug line: not loaded yet, or read on
  // the spot because the worker could not read them quietly. Empty where the
  // worker took no job, as nothing was promised.
  std::vector<std::string> Untaken() const;

  struct TState;  // the worker's and the loads' shared record, internal

 private:
  std::shared_ptr<TState> state_;
};

// While one lives on a thread, the ASE reader's reports on that thread are
// counted instead of written to the debug channel.
class TQuietAseReports {
 public:
  TQuietAseReports();
  ~TQuietAseReports();
  TQuietAseReports(const TQuietAseReports&) = delete;
  TQuietAseReports& operator=(const TQuietAseReports&) = delete;
  int Count() const { return count_; }

 private:
  int count_ = 0;
  int* was_;
};

// For the reader: true when a TQuietAseReports on this thread counted the
// report, which is then not written.
bool CountQuietAseReport();

}  // namespace moxa::ase
