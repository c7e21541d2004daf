// The documents the server answers with: ScannerCapabilities, ScannerStatus and
// ScanImageInfo, in eSCL's namespaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scanner.h"

namespace quillon::escl {

enum class JobState { Pending, Processing, Completed, Canceled, Aborted };
const char* jobStateName(JobState state);

struct JobView {
    std::string uuid;
    JobState state = JobState::Pending;
    std::string reason;  // a JobStateReason keyword
    unsigned ageSeconds = 0;
    unsigned imagesCompleted = 0;
    unsigned imagesToTransfer = 1;
};

// The eSCL version the documents state.
inline constexpr const char* kEsclVersion = "2.63";

std::string capabilitiesXml(const ScannerOffer& offer, const std::string& adminUri);
std::string statusXml(bool processing, const std::vector<JobView>& jobs);
std::string scanImageInfoXml(const JobView& job, const ImageGeometry& geometry);

// Text with &, <, >, " and ' escaped.
std::string xmlEscaped(const std::string& text);

}  // namespace quillon::escl
