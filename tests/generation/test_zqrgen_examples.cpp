// The ZQR code of the example documents at each language level, written out
// by hand from the block formats.
#include "test_zqrgen_support.h"

namespace {

// Compares the generator's text, character for character, with hand-written ZQR for two example
// documents, hello.qvl and orders.qvl. Blocks that several levels share are constants or small
// helper functions, and the tests join them in output order: programs, the interface program of a
// called process, processes, then hosts and groups. Parts that vary, such as program names, types
// or task order, are passed to the helpers as arguments. A document has to be loaded first, since
// generation and process lookup read the loaded model. Constants built from others stand below
// them, because namespace-scope strings in one source file are initialised in order of definition.
class ZQRGenExamples : public ZQRGenTest {};

// ---------------------------------------------------------------- hello.qvl

const std::string HelloProgram1 = "PROGRAM \"Echo\" ( \"text\" )\n"
                                  "\tRETURNS ( \"stdout\" )\n"
                                  "\n"
                                  "\tRESTART not-restartable,\n"
                                  "[\n"
                                  "\t\"localhost\" UNIX (echo %text%)\n"
                                  "]\n"
                                  "END PROGRAM\n"
                                  "\n";

const std::string HelloTask = "\tPROGRAM \"Say\" : \"Echo\"\n"
                              "\t\t ( text = PROC.text )\n"
                              "\t\tSTORE (  )\n"
                              "\t(\n"
                              "\t\tACT initial(STARTUP),\n"
                              "\t\tCOND TRUE\n"
                              "\t);\n";

// Levels 1 and 2 print an input with its default and no type, so text comes with "Hello, world"
// here and as String at level 0. META is printed even with nothing in it. The blank line after the
// tasks belongs to the process frame and not to HelloTask, so tasks follow one another without a
// gap.
const std::string HelloProcess1 = "PROCESS \"Hello\" ( \"text\" = \"Hello, world\" )\n"
                                  "\tRETURNS (  )\n"
                                  "\tWHITEBOARD ( \"text\" ),\n"
                                  "\tRESTART NOT-RESTARTABLE\n"
                                  "TASKS\n" +
                                  HelloTask +
                                  "\n"
                                  "END TASKS\n"
                                  "META\n"
                                  "END META\n"
                                  "END PROCESS\n"
                                  "\n";

// Starts with two newlines and ends without one. Together with the blank line that closes the
// process block this leaves three empty lines before HOST, and the document's text stops directly
// after END HOST.
const std::string HelloHost = "\n\nHOST \"localhost\"\n"
                              "\tADDRESS 127.0.0.1,\n"
                              "\tPERF 1.00\n"
                              "END HOST";

// One expected string serves both levels: the document has a single activity, so there is no
// explosive task to expand and no sub-process to move, which is where levels 1 and 2 part in other
// tests.
TEST_F(ZQRGenExamples, HelloAtLevelsOneAndTwo) {
  LoadExample("hello.qvl");
  std::string expected = HelloProgram1 + HelloProcess1 + HelloHost;
  EXPECT_EQ(All(1), expected);
  EXPECT_EQ(All(2), expected);
}

// Written out in full because level 0 changes the frames in several places at once: parameters
// carry types instead of defaults, COMPENSATION and ROLLBACK come before RESTART, an EXPLOSIVE
// section precedes the tasks, and META is absent. Only the task and the host keep their text.
TEST_F(ZQRGenExamples, HelloAtLevelZero) {
  LoadExample("hello.qvl");
  // With nothing to define, the EXPLOSIVE section opens and closes on one line. The WHITEBOARD
  // list stays untyped even at this level, so text is a String in the parameter list and a bare
  // name in the whiteboard.
  std::string expected = "PROGRAM \"Echo\" ( \"text\" : String )\n"
                         "\tRETURNS ( \"stdout\" : String )\n"
                         "\n"
                         "\tCOMPENSATION SYSTEM,\n"
                         "\tROLLBACK SYSTEM,\n"
                         "\tRESTART not-restartable,\n"
                         "[\n"
                         "\t\"localhost\" UNIX (echo %text%)\n"
                         "]\n"
                         "END PROGRAM\n"
                         "\n"
                         "PROCESS \"Hello\" ( \"text\" : String )\n"
                         "\tRETURNS (  )\n"
                         "\tWHITEBOARD ( \"text\" ),\n"
                         "\tCOMPENSATION SYSTEM,\n"
                         "\tROLLBACK SYSTEM,\n"
                         "\tRESTART NOT-RESTARTABLE\n"
                         "EXPLOSIVE END EXPLOSIVE\n"
                         "TASKS\n" +
                         HelloTask +
                         "\n"
                         "END TASKS\n"
                         "END PROCESS\n"
                         "\n" +
                         HelloHost;
  EXPECT_EQ(All(0), expected);
}

// The second and third arguments of All switch on description comments and unique names. The "_"
// has to appear in the PROGRAM head and also in the call inside Say, or the task would name a
// program the text does not define. Process and task names stay as they are.
TEST_F(ZQRGenExamples, HelloWithCommentsAndUniqueNames) {
  LoadExample("hello.qvl");
  // A blank line separates the comment from the block it describes. Hello gets no comment of its
  // own; its META section shows neither an author nor a description.
  std::string expected = "// Prints its text\n"
                         "\n"
                         "PROGRAM \"_Echo\" ( \"text\" )\n"
                         "\tRETURNS ( \"stdout\" )\n"
                         "\n"
                         "\tRESTART not-restartable,\n"
                         "[\n"
                         "\t\"localhost\" UNIX (echo %text%)\n"
                         "]\n"
                         "END PROGRAM\n"
                         "\n"
                         "PROCESS \"Hello\" ( \"text\" = \"Hello, world\" )\n"
                         "\tRETURNS (  )\n"
                         "\tWHITEBOARD ( \"text\" ),\n"
                         "\tRESTART NOT-RESTARTABLE\n"
                         "TASKS\n"
                         "\tPROGRAM \"Say\" : \"_Echo\"\n"
                         "\t\t ( text = PROC.text )\n"
                         "\t\tSTORE (  )\n"
                         "\t(\n"
                         "\t\tACT initial(STARTUP),\n"
                         "\t\tCOND TRUE\n"
                         "\t);\n"
                         "\n"
                         "END TASKS\n"
                         "META\n"
                         "END META\n"
                         "END PROCESS\n"
                         "\n" +
                         HelloHost;
  EXPECT_EQ(All(2, true, true), expected);
}

// The fourth argument of All picks one section. Sections 1, 2 and 3 joined give the text of the
// whole document at level 1 with nothing added between them, so section 3 keeps its two leading
// newlines even when it stands alone. Section 4 yields an empty string for this document, not a
// newline.
TEST_F(ZQRGenExamples, HelloSections) {
  LoadExample("hello.qvl");
  EXPECT_EQ(All(1, false, false, 1), HelloProgram1);
  EXPECT_EQ(All(1, false, false, 2), HelloProcess1);
  EXPECT_EQ(All(1, false, false, 3), HelloHost);
  EXPECT_EQ(All(1, false, false, 4), "");
}

// ---------------------------------------------------------------- orders.qvl

// The program Report runs, under the name the generator gives it.
std::string NotifyFailureProgram(const std::string &name, const std::string &comp = std::string()) {
  // comp goes between the blank line and RESTART: empty for levels 1 and 2, the COMPENSATION and
  // ROLLBACK lines for level 0. The program has no inputs or outputs, so there are no types to
  // print and name is the only other part that varies.
  return "PROGRAM \"" + name + "\" (  )\n" +
         "\tRETURNS (  )\n"
         "\n" +
         comp +
         "\tRESTART not-restartable,\n"
         "[\n"
         "\t\"Farm\" UNIX (notify-failure orders)\n"
         "]\n"
         "END PROGRAM\n"
         "\n";
}

// Builds the five program blocks in output order, in the typed form of level 0 or the untyped form
// of levels 1 and 2. The names have no prefix, so the tests with unique names cannot use it and
// spell the blocks out.
std::string OrdersPrograms(bool typed) {
  // Prints one parameter: p("orders", "String[]") gives "orders" : String[] when typed and
  // "orders" alone otherwise. The brackets have no spaces here, unlike those in a PARALLEL
  // definition, which writes String [ ].
  auto p = [&](const std::string &name, const std::string &type) {
    return "\"" + name + "\"" + (typed ? " : " + type : std::string());
  };
  // The same two lines go into each of the five blocks, so they are chosen once. When typed is
  // false the string is empty and RESTART follows the blank line directly.
  std::string comp = typed ? "\tCOMPENSATION SYSTEM,\n\tROLLBACK SYSTEM,\n" : "";
  // Between them the blocks show RESTART as unlimited, as a count and as not-restartable; a count
  // of one still reads "1 times". PriceOrder has two host lines, so a comma ends the first and
  // none ends the last.
  return "PROGRAM \"FetchOrders\" ( " + p("source", "String") + " )\n" +
         "\tRETURNS ( " + p("orders", "String[]") + " )\n" +
         "\n" + comp +
         "\tRESTART unlimited,\n"
         "[\n"
         "\t\"Farm\" UNIX (fetch-orders --from %source%)\n"
         "]\n"
         "END PROGRAM\n"
         "\n"
         "PROGRAM \"PriceOrder\" ( " + p("order", "String") + ", " + p("rate", "Float") + " )\n" +
         "\tRETURNS ( " + p("price", "Float") + " )\n" +
         "\n" + comp +
         "\tRESTART 3 times,\n"
         "[\n"
         "\t\"Farm\" UNIX (price-order %order% %rate%),\n"
         "\t\"alpha\" UNIX (price-order %order% %rate%)\n"
         "]\n"
         "END PROGRAM\n"
         "\n"
         "PROGRAM \"Summarise\" ( " + p("prices", "Float[]") + " )\n" +
         "\tRETURNS ( " + p("total", "Float") + " )\n" +
         "\n" + comp +
         "\tRESTART not-restartable,\n"
         "[\n"
         "\t\"beta\" UNIX (sum %prices%)\n"
         "]\n"
         "END PROGRAM\n"
         "\n"
         "PROGRAM \"MakeInvoice\" ( " + p("amount", "Float") + " )\n" +
         "\tRETURNS ( " + p("invoice", "String") + " )\n" +
         "\n" + comp +
         "\tRESTART 1 times,\n"
         "[\n"
         "\t\"alpha\" UNIX (invoice --amount %amount%)\n"
         "]\n"
         "END PROGRAM\n"
         "\n" +
         NotifyFailureProgram("NotifyFailure", comp);
}

// PERF has two decimals. Its line ends in a comma for beta, where TUNNEL follows, and without one
// for alpha. Groups list their members by bare name and do not expand nested groups: Everything
// contains Farm, not alpha and beta. Each block opens with two newlines and the last has none
// after it.
const std::string OrdersResources = "\n\nHOST \"alpha\"\n"
                                    "\tADDRESS alpha.example.org,\n"
                                    "\tPERF 2.50\n"
                                    "END HOST"
                                    "\n\nHOST \"beta\"\n"
                                    "\tADDRESS beta.example.org,\n"
                                    "\tPERF 1.00,\n"
                                    "\tTUNNEL 2022\n"
                                    "END HOST"
                                    "\n\nGROUP \"Farm\" (\n"
                                    "\talpha,\n"
                                    "\tbeta\n"
                                    "); //Farm group"
                                    "\n\nGROUP \"Everything\" (\n"
                                    "\tFarm\n"
                                    "); //Everything group";

// The one task of Billing, alike at levels 0, 1 and 2. It reads the process input total, and STORE
// puts the program's invoice into the whiteboard entry that Billing returns. The unique-names test
// has its own copy, because there the call reads _MakeInvoice.
const std::string InvoiceTask = "\tPROGRAM \"Invoice\" : \"MakeInvoice\"\n"
                                "\t\t ( amount = PROC.total )\n"
                                "\t\tSTORE ( invoice > invoice )\n"
                                "\t(\n"
                                "\t\tACT initial(STARTUP),\n"
                                "\t\tCOND TRUE\n"
                                "\t);\n";

// STORE is empty because the fetched list is not kept in the whiteboard of Orders; Price reads it
// straight from the task as Fetch.orders. This is the task that starts the process, and both Price
// and Report wait for its outcome.
const std::string FetchTask = "\tPROGRAM \"Fetch\" : \"FetchOrders\"\n"
                              "\t\t ( source = PROC.source )\n"
                              "\t\tSTORE (  )\n"
                              "\t(\n"
                              "\t\tACT initial(STARTUP),\n"
                              "\t\tCOND TRUE\n"
                              "\t);\n";

// Leaves out the task's first line, since that is what changes: PROGRAM with one of three program
// names, or PARALLEL Price at level 0. The caller puts that line, ending in a newline, in front.
// rate is a constant and stands in quotes, while order refers to another task's output and does
// not.
const std::string PriceBody = "\t\t ( order = Fetch.orders, rate = \"0.19\" )\n"
                              "\t\tSTORE (  )\n"
                              "\t(\n"
                              "\t\tACT finished(Fetch),\n"
                              "\t\tCOND TRUE\n"
                              "\t);\n";

// The reference Price.price is written the same whether or not Price is expanded. At level 0 the
// PARALLEL definition returns price as Float [ ], which matches the Float[] input of Summarise.
const std::string SumTask = "\tPROGRAM \"Sum\" : \"Summarise\"\n"
                            "\t\t ( prices = Price.price )\n"
                            "\t\tSTORE (  )\n"
                            "\t(\n"
                            "\t\tACT finished(Price),\n"
                            "\t\tCOND TRUE\n"
                            "\t);\n";

// Bill calls the Billing process through its interface program. That name starts with "_" even
// without unique names and gains no second one with them, so this constant also fits the
// unique-names test. For deployment the process name goes directly in front, giving
// Orders_RPG_Billing.
const std::string BillTask = "\tPROGRAM \"Bill\" : \"_RPG_Billing\"\n"
                             "\t\t ( total = Sum.total )\n"
                             "\t\tSTORE ( invoice > invoice )\n"
                             "\t(\n"
                             "\t\tACT finished(Sum),\n"
                             "\t\tCOND TRUE\n"
                             "\t);\n";

// The task that runs when fetching failed, calling its program by that name.
std::string ReportTask(const std::string &program) {
  // The program name is passed in because it changes with the naming mode: plain, with "_" in
  // front, or with the process name in front. Report starts on failed(Fetch) where Price starts on
  // finished(Fetch), and its COND is FALSE where the other tasks have TRUE.
  return "\tPROGRAM \"Report\" : \"" + program + "\"\n"
         "\t\t (  )\n"
         "\t\tSTORE (  )\n"
         "\t(\n"
         "\t\tACT failed(Fetch),\n"
         "\t\tCOND FALSE\n"
         "\t);\n";
}

// The interface block has a layout of its own: a space before several line ends, indented brackets
// and no blank line after RETURNS. It carries no COMPENSATION or ROLLBACK lines even at level 0,
// so one tail serves all three levels. The PROGRAM and RETURNS lines, which hold the name, types
// and default, stay with the tests.
const std::string BillingInterfaceTail = "\tRESTART not-restartable, \n"
                                         "\t[ \n"
                                         "\t\tFarm ZAVRO (Billing) \n"
                                         "\t] \n"
                                         "END PROGRAM\n"
                                         "\n";

// The Billing block at levels 1 and 2 around its one task.
std::string BillingProcess(const std::string &task) {
  // The whiteboard holds input and output together in alphabetical order, so invoice comes before
  // total. task must end in a newline; the blank line before END TASKS is part of the frame. A
  // description comment above the block is not included, so the test that expects one adds it
  // itself.
  return "PROCESS \"Billing\" ( \"total\" = \"0\" )\n"
         "\tRETURNS ( \"invoice\" )\n"
         "\tWHITEBOARD ( \"invoice\", \"total\" ),\n"
         "\tRESTART NOT-RESTARTABLE\n"
         "TASKS\n" +
         task +
         "\n"
         "END TASKS\n"
         "META\n"
         "\tNOTEXEC\n"
         "\tDESCRIPTION \"Bills a total\"\n"
         "END META\n"
         "END PROCESS\n"
         "\n";
}

// The Orders block at levels 1 and 2 around its tasks.
std::string OrdersProcess(const std::string &tasks) {
  // tasks is passed in whole because both the order of the tasks and the program names they call
  // vary between tests. META holds author and description whether or not comments are switched on;
  // with comments the same two texts also appear above the block, the author behind "Author: ".
  return "PROCESS \"Orders\" ( \"source\" = \"shop\" )\n"
         "\tRETURNS ( \"invoice\" )\n"
         "\tWHITEBOARD ( \"invoice\", \"source\" ),\n"
         "\tRESTART NOT-RESTARTABLE\n"
         "TASKS\n" +
         tasks +
         "\n"
         "END TASKS\n"
         "META\n"
         "\tAUTHOR \"Vindra examples\"\n"
         "\tDESCRIPTION \"Prices every open order and bills the total\"\n"
         "END META\n"
         "END PROCESS\n"
         "\n";
}

// Covers levels 1 and 2 together, since they differ here only in the order of two tasks. Level 1
// gives Fetch, Price, Sum, Report, Bill; level 2 gives Fetch, Price, Sum, Bill, Report.
TEST_F(ZQRGenExamples, OrdersAtLevelOne) {
  LoadExample("orders.qvl");
  // The part before Orders is the same at both levels. Billing appears in it twice: as the
  // interface program that Bill calls, placed after the ordinary programs, and as the process
  // itself. The default "0" of total is printed in both.
  const std::string front = OrdersPrograms(false) +
                            // the remote interface of Billing
                            "PROGRAM \"_RPG_Billing\" ( \"total\" = \"0\" )\n"
                            "\tRETURNS ( \"invoice\" )\n" +
                            BillingInterfaceTail +
                            BillingProcess(InvoiceTask);
  // The first three tasks keep their places at both levels, so only Report and Bill are added
  // separately below. Price has a PROGRAM head here, followed by the body it shares with level 0.
  const std::string tasks = FetchTask + "\tPROGRAM \"Price\" : \"PriceOrder\"\n" + PriceBody + SumTask;
  // Orders: activities first, then the sub-process.
  EXPECT_EQ(All(1), front + OrdersProcess(tasks + ReportTask("NotifyFailure") + BillTask) + OrdersResources);
  // Level 2 keeps the document order, and Price's explosive binding does not
  // touch an activity: only Report moves behind Bill.
  EXPECT_EQ(All(2), front + OrdersProcess(tasks + BillTask + ReportTask("NotifyFailure")) + OrdersResources);
}

// Programs and calls are written out again because the shared constants hold the plain names.
// BillTask, PriceBody, the interface tail and the resources contain no name that this mode
// changes, so they are reused.
TEST_F(ZQRGenExamples, OrdersAtLevelTwoWithCommentsAndUniqueNames) {
  LoadExample("orders.qvl");
  // Comments before programs and processes; program names get "_" in front.
  std::string expected = "// Reads the open orders of a source\n"
                         "\n"
                         "PROGRAM \"_FetchOrders\" ( \"source\" )\n"
                         "\tRETURNS ( \"orders\" )\n"
                         "\n"
                         "\tRESTART unlimited,\n"
                         "[\n"
                         "\t\"Farm\" UNIX (fetch-orders --from %source%)\n"
                         "]\n"
                         "END PROGRAM\n"
                         "\n"
                         "// Prices one order\n"
                         "\n"
                         "PROGRAM \"_PriceOrder\" ( \"order\", \"rate\" )\n"
                         "\tRETURNS ( \"price\" )\n"
                         "\n"
                         "\tRESTART 3 times,\n"
                         "[\n"
                         "\t\"Farm\" UNIX (price-order %order% %rate%),\n"
                         "\t\"alpha\" UNIX (price-order %order% %rate%)\n"
                         "]\n"
                         "END PROGRAM\n"
                         "\n"
                         "// Adds the prices up\n"
                         "\n"
                         "PROGRAM \"_Summarise\" ( \"prices\" )\n"
                         "\tRETURNS ( \"total\" )\n"
                         "\n"
                         "\tRESTART not-restartable,\n"
                         "[\n"
                         "\t\"beta\" UNIX (sum %prices%)\n"
                         "]\n"
                         "END PROGRAM\n"
                         "\n"
                         "// Writes the invoice\n"
                         "\n"
                         "PROGRAM \"_MakeInvoice\" ( \"amount\" )\n"
                         "\tRETURNS ( \"invoice\" )\n"
                         "\n"
                         "\tRESTART 1 times,\n"
                         "[\n"
                         "\t\"alpha\" UNIX (invoice --amount %amount%)\n"
                         "]\n"
                         "END PROGRAM\n"
                         "\n"
                         "// Tells the shop that its orders could not be fetched\n"
                         "\n" +
                         NotifyFailureProgram("_NotifyFailure") +
                         // the interface carries the called process's comment
                         "// Bills a total\n"
                         "\n"
                         "PROGRAM \"_RPG_Billing\" ( \"total\" = \"0\" )\n"
                         "\tRETURNS ( \"invoice\" )\n" +
                         BillingInterfaceTail +
                         "// Bills a total\n"
                         "\n" +
                         BillingProcess("\tPROGRAM \"Invoice\" : \"_MakeInvoice\"\n"
                                        "\t\t ( amount = PROC.total )\n"
                                        "\t\tSTORE ( invoice > invoice )\n"
                                        "\t(\n"
                                        "\t\tACT initial(STARTUP),\n"
                                        "\t\tCOND TRUE\n"
                                        "\t);\n") +
                         "// Author: Vindra examples\n"
                         "// Prices every open order and bills the total\n"
                         "\n" +
                         OrdersProcess("\tPROGRAM \"Fetch\" : \"_FetchOrders\"\n"
                                       "\t\t ( source = PROC.source )\n"
                                       "\t\tSTORE (  )\n"
                                       "\t(\n"
                                       "\t\tACT initial(STARTUP),\n"
                                       "\t\tCOND TRUE\n"
                                       "\t);\n"
                                       // explosive activities stay ordinary tasks at level 2
                                       "\tPROGRAM \"Price\" : \"_PriceOrder\"\n" +
                                       PriceBody +
                                       "\tPROGRAM \"Sum\" : \"_Summarise\"\n"
                                       "\t\t ( prices = Price.price )\n"
                                       "\t\tSTORE (  )\n"
                                       "\t(\n"
                                       "\t\tACT finished(Price),\n"
                                       "\t\tCOND TRUE\n"
                                       "\t);\n" +
                                       BillTask + ReportTask("_NotifyFailure")) +
                         OrdersResources;
  EXPECT_EQ(All(2, true, true), expected);
}

// At level 0 the explosive binding of Price takes effect: the EXPLOSIVE section of Orders gets a
// PARALLEL definition, and the task list refers to it. The tasks stand in the same order as at
// level 2, with Report last.
TEST_F(ZQRGenExamples, OrdersAtLevelZero) {
  LoadExample("orders.qvl");
  // The list bound to order is taken apart one element at a time. Outside, order is String [ ] and
  // price is Float [ ]; inside Price_unit both are single values, as PriceOrder declares them.
  // rate is a Float on both sides and each unit gets the same one. With three orders i runs 1, 2,
  // 3: Price_unit[2] reads THIS.order[2] and stores into price[2], so each price keeps the
  // position of its order.
  const std::string priceDefinition = "\n"
                                      "\tPARALLEL Price\n"
                                      "\t\t( order : String [ ], rate : Float )\n"
                                      "\t\tRETURNS ( price : Float [ ] )\n"
                                      "\t\tWHITEBOARD ( price : Float [ ] ),\n"
                                      "\t\tCOMPENSATION SYSTEM,\n"
                                      "\t\tROLLBACK SYSTEM,\n"
                                      "\t\tRESTART NOT-RESTARTABLE\n"
                                      "\n"
                                      "\t\tEXECUNIT Price_unit\n"
                                      "\t\t( \"order\" : String, \"rate\" : Float )\n"
                                      "\t\tRETURNS ( \"price\" : Float )\n"
                                      "\t\t(\n"
                                      "\t\t\tWHITEBOARD ( \"price\" : Float ),\n"
                                      "\t\t\tCOMPENSATION SYSTEM,\n"
                                      "\t\t\tROLLBACK SYSTEM,\n"
                                      "\t\t\tRESTART NOT-RESTARTABLE\n"
                                      "\t\t\tTASKS\n"
                                      "\t\t\t\tPROGRAM A_Price : PriceOrder\n"
                                      "\t\t\t\t( order = PROC.order, rate = PROC.rate )\n"
                                      "\t\t\t\tSTORE ( price > price )\n"
                                      "\t\t\t\t(\n"
                                      "\t\t\t\t\tACT initial(STARTUP),\n"
                                      "\t\t\t\t\tCOND TRUE\n"
                                      "\t\t\t\t);\n"
                                      "\n"
                                      "\t\t\tEND TASKS\n"
                                      "\t\t)\n"
                                      "\n"
                                      "\t\tFOREACH i FROM 1 TO THIS.order.length()\n"
                                      "\t\t(\n"
                                      "\t\t\tPrice_unit[i]:Price_unit\n"
                                      "\t\t\t\t( order = THIS.order[i], rate = THIS.rate )\n"
                                      "\t\t\t\tSTORE ( price > price[i] )\n"
                                      "\t\t)\n"
                                      "\n"
                                      "\tEND PARALLEL\n";
  // Interface and processes show types and drop the defaults "0" and "shop". The EXPLOSIVE section
  // of Billing is empty, while that of Orders encloses priceDefinition, which brings its own
  // leading newline. The head PARALLEL Price has no quotes and names no program, because
  // PriceOrder is called from inside the unit.
  std::string expected = OrdersPrograms(true) +
                         "PROGRAM \"_RPG_Billing\" ( \"total\" : Float )\n"
                         "\tRETURNS ( \"invoice\" : String )\n" +
                         BillingInterfaceTail +
                         "PROCESS \"Billing\" ( \"total\" : Float )\n"
                         "\tRETURNS ( \"invoice\" : String )\n"
                         "\tWHITEBOARD ( \"invoice\", \"total\" ),\n"
                         "\tCOMPENSATION SYSTEM,\n"
                         "\tROLLBACK SYSTEM,\n"
                         "\tRESTART NOT-RESTARTABLE\n"
                         "EXPLOSIVE END EXPLOSIVE\n"
                         "TASKS\n" +
                         InvoiceTask +
                         "\n"
                         "END TASKS\n"
                         "END PROCESS\n"
                         "\n"
                         "PROCESS \"Orders\" ( \"source\" : String )\n"
                         "\tRETURNS ( \"invoice\" : String )\n"
                         "\tWHITEBOARD ( \"invoice\", \"source\" ),\n"
                         "\tCOMPENSATION SYSTEM,\n"
                         "\tROLLBACK SYSTEM,\n"
                         "\tRESTART NOT-RESTARTABLE\n"
                         "EXPLOSIVE " +
                         priceDefinition +
                         "END EXPLOSIVE\n"
                         "TASKS\n" +
                         FetchTask + "\tPARALLEL Price\n" + PriceBody + SumTask + BillTask + ReportTask("NotifyFailure") +
                         "\n"
                         "END TASKS\n"
                         "END PROCESS\n"
                         "\n" +
                         OrdersResources;
  EXPECT_EQ(All(0), expected);
}

// What the deploy loader asks for: one process, then the programs it needs.
TEST_F(ZQRGenExamples, OrdersForDeployment) {
  LoadExample("orders.qvl");
  auto orders = Process("Orders");
  // Ends the test here if the document has no process of that name, since the calls below hand on
  // the raw pointer.
  ASSERT_TRUE(orders);
  TZQRGenerator generator(2);
  generator.SetUniqueNames(true);
  // Leaves no trace in the text compared below: the output of GenerateProcess and
  // GenerateProcessPrograms has no comment lines, unlike that of All with the same switch.
  generator.SetDescComments(true);
  // Belongs before GenerateProcess. Setting the level discards wrapper programs made so far, even
  // when the level stays the same, as the explosive tests show.
  generator.SetLevel(2);
  // For a single process the unique name starts with the process name: FetchOrders becomes
  // Orders_FetchOrders, where the whole document has _FetchOrders. The result holds the process
  // block alone, without programs, hosts or groups.
  std::string process = generator.GenerateProcess(orders.get());
  // No comments here, and the calls carry the process's name.
  std::string expected = OrdersProcess("\tPROGRAM \"Fetch\" : \"Orders_FetchOrders\"\n"
                                       "\t\t ( source = PROC.source )\n"
                                       "\t\tSTORE (  )\n"
                                       "\t(\n"
                                       "\t\tACT initial(STARTUP),\n"
                                       "\t\tCOND TRUE\n"
                                       "\t);\n"
                                       "\tPROGRAM \"Price\" : \"Orders_PriceOrder\"\n" +
                                       PriceBody +
                                       "\tPROGRAM \"Sum\" : \"Orders_Summarise\"\n"
                                       "\t\t ( prices = Price.price )\n"
                                       "\t\tSTORE (  )\n"
                                       "\t(\n"
                                       "\t\tACT finished(Price),\n"
                                       "\t\tCOND TRUE\n"
                                       "\t);\n"
                                       "\tPROGRAM \"Bill\" : \"Orders_RPG_Billing\"\n"
                                       "\t\t ( total = Sum.total )\n"
                                       "\t\tSTORE ( invoice > invoice )\n"
                                       "\t(\n"
                                       "\t\tACT finished(Sum),\n"
                                       "\t\tCOND TRUE\n"
                                       "\t);\n" +
                                       ReportTask("Orders_NotifyFailure"));
  EXPECT_EQ(process, expected);

  // Called on the same generator and for the same process, because this is where wrapper programs
  // made by GenerateProcess are handed out. Orders makes none, as Price stays a plain activity at
  // level 2.
  std::string programs = generator.GenerateProcessPrograms(orders.get());
  // MakeInvoice is missing because no task of Orders calls it; Billing does, behind its interface.
  // The two lone newlines frame the place for wrapper programs and remain as extra empty lines
  // when there are none. The interface of Billing comes last.
  std::string expectedPrograms = "PROGRAM \"Orders_FetchOrders\" ( \"source\" )\n"
                                 "\tRETURNS ( \"orders\" )\n"
                                 "\n"
                                 "\tRESTART unlimited,\n"
                                 "[\n"
                                 "\t\"Farm\" UNIX (fetch-orders --from %source%)\n"
                                 "]\n"
                                 "END PROGRAM\n"
                                 "\n"
                                 "PROGRAM \"Orders_PriceOrder\" ( \"order\", \"rate\" )\n"
                                 "\tRETURNS ( \"price\" )\n"
                                 "\n"
                                 "\tRESTART 3 times,\n"
                                 "[\n"
                                 "\t\"Farm\" UNIX (price-order %order% %rate%),\n"
                                 "\t\"alpha\" UNIX (price-order %order% %rate%)\n"
                                 "]\n"
                                 "END PROGRAM\n"
                                 "\n"
                                 "PROGRAM \"Orders_Summarise\" ( \"prices\" )\n"
                                 "\tRETURNS ( \"total\" )\n"
                                 "\n"
                                 "\tRESTART not-restartable,\n"
                                 "[\n"
                                 "\t\"beta\" UNIX (sum %prices%)\n"
                                 "]\n"
                                 "END PROGRAM\n"
                                 "\n" +
                                 NotifyFailureProgram("Orders_NotifyFailure") +
                                 // no wrapper programs
                                 "\n"
                                 "\n"
                                 "PROGRAM \"Orders_RPG_Billing\" ( \"total\" = \"0\" )\n"
                                 "\tRETURNS ( \"invoice\" )\n" +
                                 BillingInterfaceTail;
  EXPECT_EQ(programs, expectedPrograms);
}

// Generating reads the document and leaves it as it was: no derived
// attributes, no new containers, not marked as changed.
TEST_F(ZQRGenExamples, GenerationLeavesTheDocumentUnchanged) {
  LoadExample("orders.qvl");
  // Gives the last check a known start, so that a flag raised while loading cannot be mistaken for
  // one raised by the generator.
  model.SetModified(false);
  std::string before = model.GetXML();
  // Goes through the three levels with comments and unique names on, so that typed output,
  // PARALLEL definitions, interface programs and changed names are produced from the same model.
  // The text is dropped, as other tests check it.
  for (int level = 0; level <= 2; ++level) All(level, true, true);
  TZQRGenerator generator(2);
  generator.SetUniqueNames(true);
  auto orders = Process("Orders");
  // The single-process calls are included because they build program names in another way, from
  // the process name.
  generator.GenerateProcess(orders.get());
  generator.GenerateProcessPrograms(orders.get());
  EXPECT_EQ(model.GetXML(), before);
  // Checked apart from the XML: a change that was made and then taken back would leave equal text
  // but could still raise the flag.
  EXPECT_FALSE(model.GetModified());
}

} // namespace
