package trellis.korvid;

/**
 * A contract that failed (or whose output did not fit): the message holds the error lines of
 * the call's log, {@link #getLog()} the whole log.
 */
public final class KorvidException extends RuntimeException {
  private static final long serialVersionUID = 1L;

  private final String log;

  public KorvidException(String log) {
    super(errorLines(log));
    this.log = log;
  }

  /** The log lines of the failed call, one line a message, with their level shown. */
  public String getLog() {
    return log;
  }

  private static String errorLines(String log) {
    StringBuilder errors = new StringBuilder();
    for (String line : log.split("\n")) {
      if (!line.startsWith("[E] ")) continue;
      if (errors.length() > 0) errors.append('\n');
      errors.append(line.substring(4));
    }
    return errors.length() > 0 ? errors.toString() : "the contract failed";
  }
}
