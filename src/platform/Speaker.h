// The speech service: speaks a UTF-8 text in the background, stops at once.
#pragma once

#include <memory>
#include <string>

namespace scrivola
{

class Speaker
{
public:
    virtual ~Speaker() = default;

    /** Starts speaking the text and returns at once; cuts off earlier speech. */
    virtual void speak (const std::string& text) = 0;

    /** Ends the current speech at once; does nothing when silent. */
    virtual void stop() = 0;
};

/** The platform's speech service. */
std::shared_ptr<Speaker> createSpeaker();

} // namespace scrivola
