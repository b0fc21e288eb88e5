// A doctor's diagnosis as the program shows it: text for people, one JSON object for programs;
// and the flat record a fleet's line shows for a reader the doctor looked at.
#pragma once

#include "doctor/diagnosis.h"
#include "render/json.h"

#include <string>

namespace quennet::cli {

// {"sent", "answered", "round_trip_ms": {"min", "median", "max"} or null, "wrong_checksums",
// "stray", "no_reply", and "late" where the exchanges went through the relay}.
Json exchange_figures_json(const ExchangeFigures& figures);

// reader, found, link, (address, firmware, exchanges, settings when found), findings,
// problems, next, exit_status.
Json diagnosis_json(const Diagnosis& diagnosis);

// One "label      value" line each: reader, link, address, firmware, exchanges, settings,
// problems, findings, what to do next.
std::string diagnosis_text(const Diagnosis& diagnosis);

// A fleet's doctor on one reader: address, firmware, the exchange counts, the median round
// trip and the findings' ids, one flat record (a fleet line shows each as key=value).
Json fleet_doctor_readings(int address, const std::string& firmware, const ExchangeFigures& figures,
                           const std::vector<DoctorFinding>& findings);

}  // namespace quennet::cli
